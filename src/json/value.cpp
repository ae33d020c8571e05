#include "json/value.hpp"

#include <algorithm>

namespace vellumo::json {

namespace {

struct KeyLess {
  bool operator()(const Object::Member& m, std::string_view key) const { return m.first < key; }
};

}  // namespace

Object Object::from_members(std::vector<Member> members) {
  // Stable, so that among equal keys the text order survives and the last can win.
  // Most objects are small: an insertion sort in place needs no buffer.
  const auto less = [](const Member& a, const Member& b) { return a.first < b.first; };
  if (members.size() <= 16) {
    for (auto it = members.begin(); it != members.end(); ++it) {
      if (it == members.begin() || !less(*it, *(it - 1))) continue;
      Member moving = std::move(*it);
      auto hole = it;
      do {
        *hole = std::move(*(hole - 1));
        --hole;
      } while (hole != members.begin() && less(moving, *(hole - 1)));
      *hole = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Of equal neighbours the last stays.
  auto kept = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (kept != members.begin() && (kept - 1)->first == it->first) {
      (kept - 1)->second = std::move(it->second);
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  members.erase(kept, members.end());
  Object out;
  out.members_ = std::move(members);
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
