#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  for (; p != end; ++p) {
    char e = kEscape[static_cast<unsigned char>(*p)];
    if (e == 0) continue;
    out.append(run, p);
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      unsigned char c = static_cast<unsigned char>(*p);
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, 6);
    } else {
      const char esc[2] = {'\\', e};
      out.append(esc, 2);
    }
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

void append_double(std::string& out, double d) {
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
  char digits[20];
  std::size_t n = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[n++] = *p;
    ++p;
  }
  int exp = 0;
  ++p;  // 'e'
  bool negative_exp = *p == '-';
  ++p;  // sign
  std::from_chars(p, end, exp);
  if (negative_exp) exp = -exp;

  if (d == 0.0 || (exp >= -5 && exp < 16)) {
    // Plain notation: value = digits[0].digits[1..] x 10^exp.
    if (exp < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out.append(digits, n);
    } else {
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
  auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
  out.append(ebuf, eres.ptr);
}

std::string format_double(double d) {
  std::string out;
  append_double(out, d);
  return out;
}

void Writer::newline_indent(std::size_t depth) {
  if (style_ == Style::compact) return;
  out_.push_back('\n');
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_.push_back(',');
  has_member_.back() = true;
  newline_indent(has_member_.size());
}

Writer& Writer::key(std::string_view key) {
  if (!has_member_.empty()) {
    if (has_member_.back()) out_.push_back(',');
    has_member_.back() = true;
  }
  newline_indent(has_member_.size());
  append_quoted(out_, key);
  if (style_ == Style::pretty) {
    out_.append(": ");
  } else {
    out_.push_back(':');
  }
  after_key_ = true;
  return *this;
}

void Writer::close(char bracket) {
  bool had_member = has_member_.back();
  has_member_.pop_back();
  if (had_member) newline_indent(has_member_.size());
  out_.push_back(bracket);
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_member_.push_back(false);
  return *this;
}

Writer& Writer::end_object() {
  close('}');
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_member_.push_back(false);
  return *this;
}

Writer& Writer::end_array() {
  close(']');
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_.append("null");
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
  return *this;
}

Writer& Writer::signed_integer(std::int64_t v) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
  return *this;
}

Writer& Writer::number(double d) {
  before_value();
  append_double(out_, d);
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
  return *this;
}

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
