#pragma once
// Writing JSON text. Two layouts: pretty (two spaces per level, ": " after keys, LF
// line ends, "[]" and "{}" for empty containers, no line end after the last bracket)
// and compact (no whitespace at all). Strings are written as UTF-8 with only the
// double quote, the backslash and U+0000..U+001F escaped (\b \t \n \f \r, the others
// as \u00xx in lower case). Integers are plain decimal; doubles take the fewest digits
// that read back exactly and always carry a fraction or an exponent (format_double).
// Writing cannot fail.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace vellumo::json {

enum class Style { pretty, compact };

// Builds one JSON text from calls in document order. Inside an object each value is
// preceded by key(); the caller keeps the calls well-nested (not checked).
class Writer {
 public:
  explicit Writer(Style style = Style::compact) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view key);

  Writer& null();
  Writer& boolean(bool b);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Writer& integer(T v) {
    if constexpr (std::is_signed_v<T>) {
      return signed_integer(static_cast<std::int64_t>(v));
    } else {
      return unsigned_integer(static_cast<std::uint64_t>(v));
    }
  }
  Writer& number(double d);
  Writer& string(std::string_view s);
  Writer& value(const Value& v);

  // Makes room for a text of `bytes` in all, so that a writer told the size to expect
  // does not copy its text while it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // The text so far; take() leaves the writer empty for another document.
  const std::string& text() const noexcept { return out_; }
  std::string take();

 private:
  Writer& signed_integer(std::int64_t v);
  Writer& unsigned_integer(std::uint64_t v);
  Writer& open(char bracket);
  Writer& close(char bracket);
  // Writes a value's separator and then `put(char*) -> char*` into room for `max_size`.
  template <class Put>
  Writer& put_value(std::size_t max_size, Put&& put);
  std::size_t separator_max() const noexcept;
  char* put_separator(char* w);
  char* put_newline_indent(char* w, std::size_t depth) const;

  Style style_;
  std::string out_;
  // One entry per open container: whether it has a member yet. Bytes rather than
  // bits: every value written reads and sets the last entry.
  std::vector<unsigned char> has_member_;
  bool after_key_ = false;
};

// A whole value as text.
std::string write(const Value& value, Style style);

// The double forms used by the writer and by error texts: 0.0, -0.0, 420.0, 336.8,
// 0.00001, 1000000000000000.0, 1e+16, 1.5e-7. Plain notation for magnitudes from
// 1e-5 up to (not including) 1e16, exponent notation otherwise. Non-finite values
// never arise in the program's records; should one reach the writer it is written so
// that it still reads back as a number: NaN as 0.0, infinities as the largest finite
// double of their sign.
std::string format_double(double d);
void append_double(std::string& out, double d);

// `s` as a quoted JSON string, escaped as described above.
void append_quoted(std::string& out, std::string_view s);

}  // namespace vellumo::json
