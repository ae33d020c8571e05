#pragma once
// A JSON value held in memory: null, boolean, integer (signed or unsigned 64-bit),
// double, string, array, or object. Objects keep each key once, in ascending byte
// order; setting a key again replaces its value (so when text gives a key twice, the
// last one wins). Integers are canonical: a value >= 0 is always held as unsigned,
// a negative one as signed, so equal numbers compare equal whatever built them.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vellumo::json {

class Value;

using Array = std::vector<Value>;

enum class Kind { null, boolean, signed_integer, unsigned_integer, floating, string, array, object };

// Members in ascending byte order of their keys, each key once.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using const_iterator = std::vector<Member>::const_iterator;
  using iterator = std::vector<Member>::iterator;

  Object() = default;
  // Members in any order; of members with equal keys the last one stays.
  static Object from_members(std::vector<Member> members);
  // The same, moving the members out of `members` (left moved-from).
  static Object from_members(std::span<Member> members);

  // Defined after Value: the members' type must be complete where a body uses it.
  std::size_t size() const noexcept;
  bool empty() const noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  iterator begin() noexcept;
  iterator end() noexcept;

  // The value under `key`, or nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const;

  // Sets `key` to `value`, replacing an earlier value; returns the stored value.
  Value& insert_or_assign(std::string key, Value value);
  // The value under `key`, inserted as null when missing.
  Value& operator[](std::string_view key);
  // Removes `key`; returns whether it was there.
  bool erase(std::string_view key);

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : data_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T v) noexcept {
    if constexpr (std::is_signed_v<T>) {
      if (v < 0) {
        data_ = static_cast<std::int64_t>(v);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(v);
  }
  Value(double d) noexcept : data_(d) {}
  Value(std::string s) noexcept : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) noexcept : data_(std::move(a)) {}
  Value(Object o) noexcept : data_(std::move(o)) {}

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool is_null() const noexcept { return kind() == Kind::null; }
  bool is_bool() const noexcept { return kind() == Kind::boolean; }
  // An integer of either sign (not a double).
  bool is_integer() const noexcept {
    return kind() == Kind::signed_integer || kind() == Kind::unsigned_integer;
  }
  bool is_number() const noexcept { return is_integer() || kind() == Kind::floating; }
  bool is_string() const noexcept { return kind() == Kind::string; }
  bool is_array() const noexcept { return kind() == Kind::array; }
  bool is_object() const noexcept { return kind() == Kind::object; }

  // Typed access: nullptr when the value is of another kind.
  const bool* if_bool() const noexcept { return std::get_if<bool>(&data_); }
  const std::int64_t* if_i64() const noexcept { return std::get_if<std::int64_t>(&data_); }
  const std::uint64_t* if_u64() const noexcept { return std::get_if<std::uint64_t>(&data_); }
  const double* if_double() const noexcept { return std::get_if<double>(&data_); }
  const std::string* if_string() const noexcept { return std::get_if<std::string>(&data_); }
  const Array* if_array() const noexcept { return std::get_if<Array>(&data_); }
  const Object* if_object() const noexcept { return std::get_if<Object>(&data_); }
  std::string* if_string() noexcept { return std::get_if<std::string>(&data_); }
  Array* if_array() noexcept { return std::get_if<Array>(&data_); }
  Object* if_object() noexcept { return std::get_if<Object>(&data_); }

  // Makes this value the string `s`, built in place: the text reader fills most values
  // this way, and building a Value apart and moving it in costs several times more.
  void assign_string(std::string_view s) { data_.emplace<std::string>(s); }

  // Any number as a double (integers converted, possibly rounding); 0 for non-numbers.
  double as_double() const noexcept;

  // For an object: the value under `key`, or nullptr (also when this is no object).
  const Value* find(std::string_view key) const noexcept {
    const Object* o = if_object();
    return o ? o->find(key) : nullptr;
  }

  // Same kind and same content; doubles compare by value (0.0 == -0.0).
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      data_;
};

inline std::size_t Object::size() const noexcept { return members_.size(); }
inline bool Object::empty() const noexcept { return members_.empty(); }
inline Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
inline Object::const_iterator Object::end() const noexcept { return members_.end(); }
inline Object::iterator Object::begin() noexcept { return members_.begin(); }
inline Object::iterator Object::end() noexcept { return members_.end(); }
inline bool Object::contains(std::string_view key) const { return find(key) != nullptr; }

}  // namespace vellumo::json
