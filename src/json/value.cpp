#include "json/value.hpp"

#include <algorithm>

namespace vellumo::json {

namespace {

struct KeyLess {
  bool operator()(const Object::Member& m, std::string_view key) const { return m.first < key; }
};

}  // namespace

Object Object::from_members(std::vector<Member> members) { return from_members(std::span<Member>(members)); }

Object Object::from_members(std::span<Member> members) {
  // The order is found on indices, so that each member is moved once, straight to its
  // place. Stable, so that among equal keys the text order survives and the last can
  // win. Most objects are small: an insertion sort on a buffer on the stack.
  // Most keys of an object differ in their first byte, which decides without a call.
  const auto less = [&](std::size_t a, std::size_t b) {
    const std::string& x = members[a].first;
    const std::string& y = members[b].first;
    if (!x.empty() && !y.empty() && x[0] != y[0]) return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
    return x < y;
  };
  // Large ones: a plain sort with the index as tie-break is as stable, and needs no
  // temporary buffer (libstdc++ 12's stable_sort uses a call deprecated in C++23).
  const auto less_then_earlier = [&](std::size_t a, std::size_t b) {
    const int order = members[a].first.compare(members[b].first);
    return order < 0 || (order == 0 && a < b);
  };
  constexpr std::size_t kSmall = 32;
  std::size_t small[kSmall];
  std::vector<std::size_t> large;
  std::span<std::size_t> order;
  if (members.size() <= kSmall) {
    order = std::span<std::size_t>(small, members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::size_t j = i;
      for (; j > 0 && less(i, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = i;
    }
  } else {
    large.resize(members.size());
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = i;
    std::sort(large.begin(), large.end(), less_then_earlier);
    order = large;
  }
  Object out;
  out.members_.reserve(members.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Of a run of equal keys only the last is taken.
    if (k + 1 < order.size() && members[order[k]].first == members[order[k + 1]].first) continue;
    out.members_.push_back(std::move(members[order[k]]));
  }
  return out;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value& Object::insert_or_assign(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
    return it->second;
  }
  return members_.emplace(it, std::move(key), std::move(value))->second;
}

Value& Object::operator[](std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) return it->second;
  return members_.emplace(it, std::string(key), Value())->second;
}

bool Object::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

double Value::as_double() const noexcept {
  switch (kind()) {
    case Kind::signed_integer: return static_cast<double>(*if_i64());
    case Kind::unsigned_integer: return static_cast<double>(*if_u64());
    case Kind::floating: return *if_double();
    default: return 0.0;
  }
}

}  // namespace vellumo::json
