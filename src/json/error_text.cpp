/*
 * Builds the wording of JSON read errors from small parts. The describe functions name the value
 * that was found, the struct functions name what was wanted, and the invalid_* functions join such
 * phrases into a sentence, to which with_position can add a place. The functions share no state
 * and return new strings, and the sentence builders insert their arguments unescaped, so text from
 * the input should pass through describe_string first.
 */
#include "json/error_text.hpp"

#include <charconv>

#include "json/writer.hpp"

namespace vellumo::json::message {

namespace {

// The 3 extra bytes are the space and the two backticks.
std::string quoted_in_backticks(std::string_view word, std::string_view shown) {
  std::string out;
  out.reserve(word.size() + shown.size() + 3);
  out.append(word).append(" `").append(shown).push_back('`');
  return out;
}

template <class T>
std::string integer_text(T v) {
  // The longest 64-bit values, 18446744073709551615 and -9223372036854775808, take 20 characters,
  // so to_chars cannot run out of room. It writes no terminator, hence the length taken from
  // res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return quoted_in_backticks("integer", std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    unsigned digit = (c >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHex[digit]);
      started = true;
    }
  }
  out.push_back('}');
}

}  // namespace

std::string describe_unsigned(std::uint64_t v) { return integer_text(v); }
std::string describe_signed(std::int64_t v) { return integer_text(v); }
std::string describe_double(double d) { return quoted_in_backticks("floating point", format_double(d)); }
std::string describe_bool(bool b) { return quoted_in_backticks("boolean", b ? "true" : "false"); }

// The text shown between double quotes must stay on one readable line: besides the
// quote, the backslash, tab, LF and CR, every other control character (C0, DEL, C1)
// and the two Unicode line separators are shown as \u{hex}.
std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  out.reserve(s.size() + 10);
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Each continue moves the for loop on to the next byte, so an escaped byte never reaches the
    // push_back at the end.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_hex_escape(out, c);
      continue;
    }
    // C1 controls (C2 80..C2 9F) and U+2028/U+2029 (E2 80 A8/A9).
    if (c == 0xC2 && i + 1 < s.size()) {
      unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
      if (c1 >= 0x80 && c1 <= 0x9F) {
        append_hex_escape(out, c1);
        ++i;
        continue;
      }
    }
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
      unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
      if (c2 == 0xA8 || c2 == 0xA9) {
        // The low six bits of the last byte complete the code point: A8 gives 0x2000 | 0x28 =
        // 0x2028.
        append_hex_escape(out, 0x2000 | (c2 & 0x3F));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  out.push_back('"');
  return out;
}

// Each dereference relies on kind() having named the matching type. A container is named only by
// its kind, without its contents.
std::string describe(const Value& value) {
  switch (value.kind()) {
    case Kind::null: return std::string(described_null);
    case Kind::boolean: return describe_bool(*value.if_bool());
    case Kind::signed_integer: return describe_signed(*value.if_i64());
    case Kind::unsigned_integer: return describe_unsigned(*value.if_u64());
    case Kind::floating: return describe_double(*value.if_double());
    case Kind::string: return describe_string(*value.if_string());
    case Kind::array: return std::string(described_sequence);
    case Kind::object: return std::string(described_map);
  }
  // Every listed kind returns above; this covers a value outside the enumeration.
  return std::string(described_null);
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

// With n = 1 and struct_length_expected("Pack", 2) this reads "invalid length 1, expected struct
// Pack with 2 elements".
std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string out = "invalid length ";
  out.append(std::to_string(n)).append(", expected ").append(expected);
  return out;
}

std::string missing_field(std::string_view key) {
  std::string out = "missing field `";
  out.append(key).push_back('`');
  return out;
}

std::string duplicate_field(std::string_view key) {
  std::string out = "duplicate field `";
  out.append(key).push_back('`');
  return out;
}

std::string struct_expected(std::string_view name) {
  std::string out = "struct ";
  out.append(name);
  return out;
}

std::string struct_length_expected(std::string_view name, std::size_t fields) {
  std::string out = struct_expected(name);
  out.append(" with ").append(std::to_string(fields)).append(fields == 1 ? " element" : " elements");
  return out;
}

// Both numbers are printed as given, so the caller decides where counting starts.
std::string with_position(std::string_view message, std::size_t line, std::size_t column) {
  std::string out(message);
  out.append(" at line ").append(std::to_string(line)).append(" column ").append(std::to_string(column));
  return out;
}

}  // namespace vellumo::json::message
