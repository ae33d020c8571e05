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
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  Object out;
  out.members_.reserve(members.size());
  for (Member& m : members) {
    if (!out.members_.empty() && out.members_.back().first == m.first) {
      out.members_.back().second = std::move(m.second);
    } else {
      out.members_.push_back(std::move(m));
    }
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
