// The text reader: one pass over the bytes, no tree built unless asked for (read_any).
// Positions follow one rule: an error names the place just after the byte or value at
// which reading stopped. "error_here" is the current position (after what has been
// taken); "peek_error" is just after the byte being looked at (the end of the text at
// its end). Which one each message uses is what the file formats document.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "json/byte_scan.hpp"
#include "json/error_text.hpp"
#include "json/reader.hpp"

namespace vellumo::json {

namespace {

constexpr int kMaxDepth = 127;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < avail && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 2) return 0;
    unsigned char c1 = p[1];
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogates
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 2) return 0;
    unsigned char c1 = p[1];
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // beyond U+10FFFF
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

struct Number {
  enum class Kind { unsigned_integer, signed_integer, floating } kind;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;
};

// For a decimal text that from_chars found out of range: whether it is too large (as
// opposed to too small, which reads as zero). The decimal magnitude is far from 0 in
// both cases, so counting digits is enough.
bool overflows(const char* p, const char* end) {
  if (*p == '-') ++p;
  long long magnitude = 0;
  while (p != end && *p == '0') ++p;
  bool seen_nonzero = false;
  while (p != end && is_digit(*p)) {
    ++magnitude;
    seen_nonzero = true;
    ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    while (p != end && is_digit(*p)) {
      if (!seen_nonzero) {
        if (*p == '0') {
          --magnitude;
        } else {
          seen_nonzero = true;
        }
      }
      ++p;
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long e = 0;
    while (p != end && is_digit(*p)) {
      if (e < 1000000000) e = e * 10 + (*p - '0');
      ++p;
    }
    magnitude += negative ? -e : e;
  }
  return magnitude > 0;
}

class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  const std::string& error() const { return error_; }

  bool finish() {
    if (peek_ws() >= 0) return peek_error(message::trailing_characters);
    return true;
  }

  bool read_string(std::string& out) override {
    int c = peek_ws();
    if (c != '"') return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::a_string);
    ++p_;
    std::string_view s;
    if (!scan_string(s, true)) return false;
    out.assign(s);
    return true;
  }

  bool read_bool(bool& out) override {
    int c = peek_ws();
    if (c == 't') {
      ++p_;
      if (!parse_ident("rue")) return false;
      out = true;
      return true;
    }
    if (c == 'f') {
      ++p_;
      if (!parse_ident("alse")) return false;
      out = false;
      return true;
    }
    return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::a_boolean);
  }

  bool read_u64(std::uint64_t& out) override {
    int c = peek_ws();
    if (c != '-' && !is_digit(c)) {
      return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::u64);
    }
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
      case Number::Kind::unsigned_integer: out = n.u; return true;
      case Number::Kind::signed_integer:
        return error_here(message::invalid_value(message::describe_signed(n.i), message::u64));
      case Number::Kind::floating:
        return error_here(message::invalid_type(message::describe_double(n.d), message::u64));
    }
    return false;
  }

  bool read_f64(double& out) override {
    int c = peek_ws();
    if (c != '-' && !is_digit(c)) {
      return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::f64);
    }
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
      case Number::Kind::unsigned_integer: out = static_cast<double>(n.u); break;
      case Number::Kind::signed_integer: out = static_cast<double>(n.i); break;
      case Number::Kind::floating: out = n.d; break;
    }
    return true;
  }

  bool skip_null(bool& was_null) override {
    was_null = false;
    if (peek_ws() != 'n') return true;
    ++p_;
    if (!parse_ident("ull")) return false;
    was_null = true;
    return true;
  }

  bool read_sequence(FunctionRef<bool(Reader&)> element) override {
    int c = peek_ws();
    if (c != '[') return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::a_sequence);
    if (!enter()) return false;
    for (bool first = true;; first = false) {
      if (!next_element(first, c)) return false;
      if (c == ']') break;
      if (!element(*this)) return false;
    }
    ++p_;
    --depth_;
    return true;
  }

  bool read_map(FunctionRef<bool(std::string_view, Reader&)> entry) override {
    int c = peek_ws();
    if (c != '{') return c < 0 ? peek_error(message::eof_value) : invalid_type_here(c, message::a_map);
    if (!enter()) return false;
    std::string key_copy;
    for (bool first = true;; first = false) {
      std::string_view key;
      bool end = false;
      if (!next_key(first, key, end)) return false;
      if (end) break;
      // The key may point into the scratch buffer, which the value's strings reuse.
      if (key.data() == scratch_.data()) {
        key_copy.assign(key);
        key = key_copy;
      }
      if (!parse_colon() || !entry(key, *this)) return false;
    }
    ++p_;
    --depth_;
    return true;
  }

  bool read_any(Value& out) override {
    int c = peek_ws();
    switch (c) {
      case -1: return peek_error(message::eof_value);
      case 'n':
        ++p_;
        if (!parse_ident("ull")) return false;
        out = Value();
        return true;
      case 't':
        ++p_;
        if (!parse_ident("rue")) return false;
        out = Value(true);
        return true;
      case 'f':
        ++p_;
        if (!parse_ident("alse")) return false;
        out = Value(false);
        return true;
      case '"': {
        ++p_;
        std::string_view s;
        if (!scan_string(s, true)) return false;
        out.assign_string(s);
        return true;
      }
      // Elements and members gather in a buffer kept per nesting level, read in place,
      // so that each container is allocated once, at its final size, and the buffers
      // are reused by every later container of that level.
      case '[': {
        const std::size_t level = static_cast<std::size_t>(depth_);
        if (!read_sequence([&](Reader&) { return read_any(pending_items(level).emplace_back()); })) return false;
        std::vector<Value>& items = pending_items(level);
        out = Value(Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
        items.clear();
        return true;
      }
      case '{': {
        const std::size_t level = static_cast<std::size_t>(depth_);
        if (!read_map([&](std::string_view key, Reader&) {
              return read_any(pending_members(level).emplace_back(std::string(key), Value()).second);
            })) {
          return false;
        }
        std::vector<Object::Member>& members = pending_members(level);
        out = Value(Object::from_members(std::span<Object::Member>(members)));
        members.clear();
        return true;
      }
      default:
        if (c == '-' || is_digit(c)) {
          Number n;
          if (!parse_number(n)) return false;
          switch (n.kind) {
            case Number::Kind::unsigned_integer: out = Value(n.u); break;
            case Number::Kind::signed_integer: out = Value(n.i); break;
            case Number::Kind::floating: out = Value(n.d); break;
          }
          return true;
        }
        return peek_error(message::expected_value);
    }
  }

  // Checks the value's syntax without keeping anything. Numbers are only checked for
  // their form, as a dropped value's magnitude does not matter.
  bool skip() override {
    int c = peek_ws();
    switch (c) {
      case -1: return peek_error(message::eof_value);
      case 'n': ++p_; return parse_ident("ull");
      case 't': ++p_; return parse_ident("rue");
      case 'f': ++p_; return parse_ident("alse");
      case '"': {
        ++p_;
        std::string_view s;
        return scan_string(s, false);
      }
      case '[': return read_sequence([&](Reader&) { return skip(); });
      case '{': return read_map([&](std::string_view, Reader&) { return skip(); });
      default:
        if (c == '-' || is_digit(c)) {
          bool is_float = false;
          return lex_number(is_float);
        }
        return peek_error(message::expected_value);
    }
  }

  bool fail(std::string_view message) override { return error_here(message); }

 protected:
  bool read_record_fields(const RecordShape& shape,
                          FunctionRef<bool(std::size_t, Reader&)> read_field) override {
    int c = peek_ws();
    if (c == '[') return read_record_array(shape, read_field);
    if (c == '{') return read_record_object(shape, read_field);
    return c < 0 ? peek_error(message::eof_value)
                 : invalid_type_here(c, message::struct_expected(shape.name));
  }

 private:
  bool read_record_array(const RecordShape& shape, FunctionRef<bool(std::size_t, Reader&)> read_field) {
    if (!enter()) return false;
    const std::size_t count = shape.fields.size();
    std::size_t index = 0;
    int c = 0;
    for (; index < count; ++index) {
      if (!next_element(index == 0, c)) return false;
      if (c == ']') break;
      if (!read_one_field(shape.fields[index], index, read_field)) return false;
    }
    if (index < count) {
      // The array ended before this field: fine unless a later field must be there.
      for (std::size_t i = index; i < count; ++i) {
        if (shape.fields[i].presence != Presence::optional) {
          ++p_;  // the closing bracket, which the position names
          return error_here(message::invalid_length(
              index, message::struct_length_expected(shape.name, count)));
        }
      }
    }
    c = peek_ws();
    if (c == ']') {
      ++p_;
      --depth_;
      return true;
    }
    if (c == ',') {
      ++p_;
      return peek_error(peek_ws() == ']' ? message::trailing_comma : message::trailing_characters);
    }
    return peek_error(c < 0 ? message::eof_list : message::trailing_characters);
  }

  bool read_record_object(const RecordShape& shape, FunctionRef<bool(std::size_t, Reader&)> read_field) {
    if (!enter()) return false;
    std::uint64_t seen = 0;
    for (bool first = true;; first = false) {
      std::string_view key;
      bool end = false;
      if (!next_key(first, key, end)) return false;
      if (end) break;
      std::size_t index = 0;
      while (index < shape.fields.size() && shape.fields[index].key != key) ++index;
      if (index == shape.fields.size()) {
        if (!parse_colon() || !skip()) return false;
        continue;
      }
      if (seen & (std::uint64_t{1} << index)) {
        peek_ws();
        return error_here(message::duplicate_field(shape.fields[index].key));
      }
      seen |= std::uint64_t{1} << index;
      if (!parse_colon() || !read_one_field(shape.fields[index], index, read_field)) return false;
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
      if (shape.fields[i].presence == Presence::required && !(seen & (std::uint64_t{1} << i))) {
        ++p_;  // the closing brace, which the position names
        return error_here(message::missing_field(shape.fields[i].key));
      }
    }
    ++p_;
    --depth_;
    return true;
  }

  bool read_one_field(const FieldInfo& field, std::size_t index,
                      FunctionRef<bool(std::size_t, Reader&)> read_field) {
    if (field.null == Null::means_absent) {
      bool was_null = false;
      if (!skip_null(was_null)) return false;
      if (was_null) return true;
    }
    return read_field(index, *this);
  }

  // Before each element of an array (after its "["): sets `c` to ']' at its end, else
  // leaves the reader at the element, having taken the separating comma.
  bool next_element(bool first, int& c) {
    c = peek_ws();
    if (c < 0) return peek_error(message::eof_list);
    if (c == ']') return true;
    if (first) return true;
    if (c != ',') return peek_error(message::expected_list_comma);
    ++p_;
    c = peek_ws();
    if (c == ']') return peek_error(message::trailing_comma);
    if (c < 0) return peek_error(message::eof_value);
    return true;
  }

  // Before each member of an object (after its "{"): sets `end` at its end (the "}"
  // not yet taken), else reads the key.
  bool next_key(bool first, std::string_view& key, bool& end) {
    int c = peek_ws();
    if (c == '}') {
      end = true;
      return true;
    }
    if (c < 0) return peek_error(message::eof_object);
    if (!first) {
      if (c != ',') return peek_error(message::expected_object_comma);
      ++p_;
      c = peek_ws();
    }
    if (c == '"') {
      ++p_;
      return scan_string(key, true);
    }
    if (c == '}') return peek_error(message::trailing_comma);
    if (c < 0) return peek_error(message::eof_value);
    return peek_error(message::key_must_be_string);
  }

  bool parse_colon() {
    int c = peek_ws();
    if (c == ':') {
      ++p_;
      return true;
    }
    return peek_error(c < 0 ? message::eof_object : message::expected_colon);
  }

  bool enter() {
    if (depth_ == kMaxDepth) return peek_error(message::recursion_limit);
    ++depth_;
    ++p_;
    return true;
  }

  int peek_ws() {
    while (p_ != end_) {
      char c = *p_;
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return static_cast<unsigned char>(c);
      ++p_;
    }
    return -1;
  }

  bool parse_ident(const char* rest) {
    for (; *rest; ++rest) {
      if (p_ == end_) return error_here(message::eof_value);
      if (*p_++ != *rest) return error_here(message::expected_ident);
    }
    return true;
  }

  // The value starting at the byte `c` described for an "invalid type" text; the
  // position is just after it (scalars are read through, containers only looked at).
  bool invalid_type_here(int c, std::string_view expected) {
    std::string found;
    switch (c) {
      case 'n':
        ++p_;
        if (!parse_ident("ull")) return false;
        found = message::described_null;
        break;
      case 't':
        ++p_;
        if (!parse_ident("rue")) return false;
        found = message::describe_bool(true);
        break;
      case 'f':
        ++p_;
        if (!parse_ident("alse")) return false;
        found = message::describe_bool(false);
        break;
      case '"': {
        ++p_;
        std::string_view s;
        if (!scan_string(s, true)) return false;
        found = message::describe_string(s);
        break;
      }
      // A container is read to its end (and checked), so the position lies after it.
      case '[':
        if (!skip()) return false;
        found = message::described_sequence;
        break;
      case '{':
        if (!skip()) return false;
        found = message::described_map;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          Number n;
          if (!parse_number(n)) return false;
          switch (n.kind) {
            case Number::Kind::unsigned_integer: found = message::describe_unsigned(n.u); break;
            case Number::Kind::signed_integer: found = message::describe_signed(n.i); break;
            case Number::Kind::floating: found = message::describe_double(n.d); break;
          }
          break;
        }
        return peek_error(message::expected_value);
    }
    return error_here(message::invalid_type(found, expected));
  }

  // Takes a number's bytes, checking its form. Sets `is_float` when it has a fraction
  // or an exponent.
  bool lex_number(bool& is_float) {
    if (*p_ == '-') ++p_;
    if (p_ == end_) return error_here(message::eof_value);
    char c = *p_++;
    if (c == '0') {
      if (p_ != end_ && is_digit(*p_)) return peek_error(message::invalid_number);
    } else if (is_digit(c)) {
      while (p_ != end_ && is_digit(*p_)) ++p_;
    } else {
      return error_here(message::invalid_number);
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      const char* digits = p_;
      while (p_ != end_ && is_digit(*p_)) ++p_;
      if (p_ == digits) return peek_error(p_ == end_ ? message::eof_value : message::invalid_number);
      is_float = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return error_here(message::eof_value);
      if (!is_digit(*p_++)) return error_here(message::invalid_number);
      while (p_ != end_ && is_digit(*p_)) ++p_;
      is_float = true;
    }
    return true;
  }

  // Integers are kept exact within the unsigned and signed 64-bit ranges; "-0", a
  // fraction, an exponent or a wider integer make a double. A double beyond the
  // range fails; one too small reads as zero.
  bool parse_number(Number& out) {
    const char* start = p_;
    bool is_float = false;
    if (!lex_number(is_float)) return false;
    const bool negative = *start == '-';
    if (!is_float) {
      const char* digits = start + (negative ? 1 : 0);
      std::uint64_t magnitude = 0;
      auto res = std::from_chars(digits, p_, magnitude);
      if (res.ec == std::errc()) {
        if (!negative) {
          out.kind = Number::Kind::unsigned_integer;
          out.u = magnitude;
          return true;
        }
        if (magnitude != 0 && magnitude <= std::uint64_t{1} << 63) {
          out.kind = Number::Kind::signed_integer;
          out.i = magnitude == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude);
          return true;
        }
      }
    }
    out.kind = Number::Kind::floating;
    auto res = std::from_chars(start, p_, out.d);
    if (res.ec == std::errc::result_out_of_range) {
      if (overflows(start, p_)) return error_here(message::number_out_of_range);
      out.d = negative ? -0.0 : 0.0;
    }
    return true;
  }

  // Reads a string's content after its opening quote, through its closing quote.
  // `s` views the text itself when the string has no escape, else the scratch buffer.
  // Without `keep` only the syntax is checked.
  bool scan_string(std::string_view& s, bool keep) {
    const char* const start = p_;
    const char* p = p_;  // kept in a register; p_ is brought up to date at every exit
    bool copying = false;
    const char* run = p;
    for (;;) {
      p = detail::skip_plain_to_read(p, end_);
      if (p == end_) {
        p_ = p;
        return error_here(message::eof_string);
      }
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"') {
        if (copying) {
          scratch_.append(run, p);
          s = scratch_;
        } else {
          s = std::string_view(start, static_cast<std::size_t>(p - start));
        }
        p_ = p + 1;
        return true;
      }
      if (c == '\\') {
        if (keep && !copying) {
          scratch_.assign(start, p);
          copying = true;
        } else if (copying) {
          scratch_.append(run, p);
        }
        p_ = p + 1;
        if (!scan_escape(copying)) return false;
        p = run = p_;
        continue;
      }
      if (c < 0x20) {
        p_ = p + 1;
        return error_here(message::control_character);
      }
      // Non-ASCII: check each sequence of the run here (text in other scripts is long
      // runs of them) before going back to the plain scan.
      do {
        const std::size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p),
                                            reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) {
          p_ = p + 1;
          return error_here(message::invalid_code_point);
        }
        p += n;
      } while (p != end_ && static_cast<unsigned char>(*p) >= 0x80);
    }
  }

  bool read_hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) {
      p_ = end_;
      return error_here(message::eof_string);
    }
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int v = hex_value(static_cast<unsigned char>(*p_++));
      if (v < 0) return error_here(message::end_of_hex_escape);
      out = (out << 4) | static_cast<std::uint32_t>(v);
    }
    return true;
  }

  // After a backslash. A \u escape of a surrogate must be the leading half of a pair
  // of \u escapes; any other use of a surrogate is refused.
  bool scan_escape(bool keep) {
    if (p_ == end_) return error_here(message::eof_string);
    char c = *p_++;
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return error_here(message::invalid_escape);
    }
    if (plain != 0) {
      if (keep) scratch_.push_back(plain);
      return true;
    }
    std::uint32_t cp = 0;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here(message::lone_surrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (p_ == end_) return error_here(message::eof_string);
        if (*p_++ != expected) return error_here(message::lone_surrogate);
      }
      std::uint32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return error_here(message::lone_surrogate);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (keep) append_utf8(scratch_, cp);
    return true;
  }

  std::vector<Value>& pending_items(std::size_t level) {
    if (pending_items_.size() <= level) pending_items_.resize(level + 1);
    return pending_items_[level];
  }
  std::vector<Object::Member>& pending_members(std::size_t level) {
    if (pending_members_.size() <= level) pending_members_.resize(level + 1);
    return pending_members_[level];
  }

  bool error_at(const char* at, std::string_view message) {
    if (!error_.empty()) return false;  // the first failure stands
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q != at; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    error_ = message::with_position(message, line, static_cast<std::size_t>(at - line_start));
    return false;
  }
  bool error_here(std::string_view message) { return error_at(p_, message); }
  bool peek_error(std::string_view message) { return error_at(p_ == end_ ? p_ : p_ + 1, message); }

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  std::string scratch_;
  // Per nesting level (read_any). A level's buffer may move within the outer vector
  // when a deeper level is added, but its elements stay where they are.
  std::vector<std::vector<Value>> pending_items_;
  std::vector<std::vector<Object::Member>> pending_members_;
  std::string error_;
};

}  // namespace

std::expected<void, std::string> read_text(std::string_view text, FunctionRef<bool(Reader&)> read) {
  TextReader reader(text);
  if (read(reader) && reader.finish()) return {};
  return std::unexpected(reader.error());
}

std::expected<Value, std::string> parse(std::string_view text) {
  return from_text<Value>(text, [](Reader& r, Value& v) { return r.read_any(v); });
}

bool read_string_list(Reader& reader, std::vector<std::string>& out) {
  return reader.read_sequence([&](Reader& r) { return r.read_string(out.emplace_back()); });
}

}  // namespace vellumo::json
