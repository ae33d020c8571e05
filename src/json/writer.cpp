/*
 * Appends JSON to one string, piece by piece. Values and keys pass through put_separator, which
 * uses after_key_ and the innermost has_member_ entry to choose the comma, line end and indent.
 * Opening a container pushes such an entry and closing pops it, so the stack's size is also the
 * indent depth. Most pieces are written through a raw pointer into room reserved in advance, so
 * every stated maximum must cover the longest output; doubles are instead appended after their
 * separator.
 */
#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "json/byte_scan.hpp"

namespace vellumo::json {

namespace {

// 0: written as is; otherwise the escape's second character ('u' for \u00xx).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// Writing into the text: each piece is written through a pointer into room reserved
// for its longest form (a string escapes to at most six bytes per byte), and the text
// is then cut to what was written. One capacity check per piece instead of one per byte.
template <class Put>
void write_into(std::string& out, std::size_t max_size, Put&& put) {
  const std::size_t old = out.size();
  // The result counts from the start of the buffer, old text included: 10 old bytes plus 4 written
  // give 14, whatever max_size was. put must never write past max_size.
  out.resize_and_overwrite(old + max_size, [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(put(buffer + old) - buffer);
  });
}

// Six bytes for each input byte, plus the two quotes.
constexpr std::size_t quoted_max(std::size_t size) { return size * 6 + 2; }

char* put_quoted(char* w, std::string_view s) {
  *w++ = '"';
  const char* p = s.data();
  const char* end = p + s.size();
  for (;;) {
    // Finds the next byte needing an escape, or end, so plain runs are copied in one go.
    const char* special = detail::skip_plain_to_write(s.data(), p, end);
    std::memcpy(w, p, static_cast<std::size_t>(special - p));
    w += special - p;
    if (special == end) break;
    const unsigned char c = static_cast<unsigned char>(*special);
    const char e = kEscape[c];
    *w++ = '\\';
    *w++ = e;
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      *w++ = '0';
      *w++ = '0';
      *w++ = kHex[c >> 4];
      *w++ = kHex[c & 0xF];
    }
    p = special + 1;
  }
  *w++ = '"';
  return w;
}

}  // namespace

// s must not view out's own text, since growing out can move it.
void append_quoted(std::string& out, std::string_view s) {
  write_into(out, quoted_max(s.size()), [&](char* w) { return put_quoted(w, s); });
}

void append_double(std::string& out, double d) {
  // JSON has no spelling for NaN or infinity, so both are replaced before any digits are made.
  if (std::isnan(d)) d = 0.0;
  if (std::isinf(d)) d = std::copysign(std::numeric_limits<double>::max(), d);
  // Shortest round-trip digits, in scientific form: "-1.5e-07", "4.2e+02", "0e+00".
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  // Shortest round-trip form needs at most 17 significant digits. The point is dropped here, so
  // "3.368e+02" leaves "3368" with exponent 2.
  char digits[20];
  std::size_t n = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int exp = 0;
  ++p;  // 'e'
  bool negative_exp = *p == '-';
  // from_chars does not accept a leading plus, so the sign is stepped over and applied afterwards.
  ++p;  // sign
  std::from_chars(p, end, exp);
  if (negative_exp) exp = -exp;

  if (d == 0.0 || (exp >= -5 && exp < 16)) {
    // Plain notation: value = digits[0].digits[1..] x 10^exp.
    if (exp < 0) {
      // For 0.00001 the digits are "1" and exp is -5, giving "0.", four zeros and "1".
      out.append("0.");
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, n);
    } else {
      // 420 has digits "42" and three integer digits, so one zero and ".0" follow; 336.8 has
      // "3368" and is split after "336". The fraction keeps the number recognisable as a double.
      std::size_t int_digits = static_cast<std::size_t>(exp) + 1;
      if (n <= int_digits) {
        out.append(digits, n);
        out.append(int_digits - n, '0');
        out.append(".0");
      } else {
        out.append(digits, int_digits);
        out.push_back('.');
        out.append(digits + int_digits, n - int_digits);
      }
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(exp < 0 ? '-' : '+');
  char ebuf[8];
  // Written without padding, so "1.5e-07" comes out as 1.5e-7.
  auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
  out.append(ebuf, eres.ptr);
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

std::size_t Writer::separator_max() const noexcept {
  // Pretty needs a comma, a line end and two spaces per open container; compact needs the comma at
  // most.
  return style_ == Style::pretty ? 2 + 2 * has_member_.size() : 1;
}

char* Writer::put_newline_indent(char* w, std::size_t depth) const {
  if (style_ == Style::compact) return w;
  *w++ = '\n';
  std::memset(w, ' ', depth * 2);
  return w + depth * 2;
}

// What comes before a value or a key: nothing right after a key, else the comma after
// an earlier member and, in the pretty layout, the line end and indent.
char* Writer::put_separator(char* w) {
  if (after_key_) {
    // The key already wrote the comma and indent for this member, so its value must not add
    // another.
    after_key_ = false;
    return w;
  }
  // A top-level value has no container and gets nothing in front.
  if (has_member_.empty()) return w;
  if (has_member_.back()) *w++ = ',';
  has_member_.back() = 1;
  return put_newline_indent(w, has_member_.size());
}

template <class Put>
Writer& Writer::put_value(std::size_t max_size, Put&& put) {
  // The room is computed before put_separator runs, and put_separator leaves the depth unchanged,
  // so the two agree.
  write_into(out_, separator_max() + max_size, [&](char* w) { return put(put_separator(w)); });
  return *this;
}

Writer& Writer::key(std::string_view key) {
  write_into(out_, separator_max() + quoted_max(key.size()) + 2, [&](char* w) {
    w = put_quoted(put_separator(w), key);
    *w++ = ':';
    if (style_ == Style::pretty) *w++ = ' ';
    return w;
  });
  // Set after the key's own separator is written, since put_separator would otherwise consume it.
  after_key_ = true;
  return *this;
}

Writer& Writer::open(char bracket) {
  put_value(1, [&](char* w) {
    *w++ = bracket;
    return w;
  });
  // Pushed after the bracket, which belongs to the parent's level and counts as the parent's
  // member.
  has_member_.push_back(0);
  return *this;
}

Writer& Writer::close(char bracket) {
  // Needs an open container. The entry is popped before writing so the closing bracket lines up
  // with the parent's depth; an empty container skips the line end and closes directly after its
  // opening bracket.
  const bool had_member = has_member_.back() != 0;
  has_member_.pop_back();
  write_into(out_, separator_max() + 1, [&](char* w) {
    if (had_member) w = put_newline_indent(w, has_member_.size());
    *w++ = bracket;
    return w;
  });
  return *this;
}

Writer& Writer::begin_object() { return open('{'); }
Writer& Writer::end_object() { return close('}'); }
Writer& Writer::begin_array() { return open('['); }
Writer& Writer::end_array() { return close(']'); }

Writer& Writer::null() {
  return put_value(4, [](char* w) {
    std::memcpy(w, "null", 4);
    return w + 4;
  });
}

Writer& Writer::boolean(bool b) {
  const std::string_view word = b ? "true" : "false";
  return put_value(word.size(), [&](char* w) {
    std::memcpy(w, word.data(), word.size());
    return w + word.size();
  });
}

Writer& Writer::signed_integer(std::int64_t v) {
  return put_value(20, [&](char* w) { return std::to_chars(w, w + 20, v).ptr; });
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
  return put_value(20, [&](char* w) { return std::to_chars(w, w + 20, v).ptr; });
}

Writer& Writer::number(double d) {
  // append_double grows the text itself, so the separator is written as a separate piece first.
  write_into(out_, separator_max(), [&](char* w) { return put_separator(w); });
  append_double(out_, d);
  return *this;
}

Writer& Writer::string(std::string_view s) {
  return put_value(quoted_max(s.size()), [&](char* w) { return put_quoted(w, s); });
}

// Recurses once per nesting level, so stack use follows the depth of the value.
Writer& Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::null: return null();
    case Kind::boolean: return boolean(*v.if_bool());
    case Kind::signed_integer: return signed_integer(*v.if_i64());
    case Kind::unsigned_integer: return unsigned_integer(*v.if_u64());
    case Kind::floating: return number(*v.if_double());
    case Kind::string: return string(*v.if_string());
    case Kind::array:
      begin_array();
      for (const Value& e : *v.if_array()) value(e);
      return end_array();
    case Kind::object:
      begin_object();
      for (const auto& [k, e] : *v.if_object()) {
        key(k);
        value(e);
      }
      return end_object();
  }
  return *this;
}

std::string Writer::take() {
  std::string out = std::move(out_);
  // A moved-from string has unspecified contents, so it is cleared explicitly. Containers left
  // open are forgotten too; the style stays.
  out_.clear();
  has_member_.clear();
  after_key_ = false;
  return out;
}

std::string write(const Value& value, Style style) {
  Writer w(style);
  w.value(value);
  return w.take();
}

}  // namespace vellumo::json
