// Strings longer than the reader's and writer's 16-byte steps: every kind of byte that
// needs a look, at every offset around the step boundaries, must be found exactly
// where it is (same content, same error column as a byte-by-byte reading gives).
#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vellumo::json {
namespace {

struct ReadCase {
  std::string_view piece;    // placed inside a string after `offset` plain bytes
  std::string_view decoded;  // what it reads as; empty when it is an error
  std::string_view error;    // message before " at line 1 column C", C just after the piece
  std::size_t error_bytes;   // bytes of the piece up to and including the reported one
};

const ReadCase kReadCases[] = {
    {"\\n", "\n", "", 0},
    {"\\u00e9", "\xC3\xA9", "", 0},
    {"\xC3\xA9", "\xC3\xA9", "", 0},
    {"\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC", "", 0},
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "", 0},
    {"\x7f", "\x7f", "", 0},
    {"\x01", "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
    {"\x1f", "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
    {"\xFF", "", "invalid unicode code point", 1},
    {"\xC3(", "", "invalid unicode code point", 1},
    {"\\x", "", "invalid escape", 2},
};

TEST(JsonLongStrings, ReadingFindsEveryByteWhereItIs) {
  const std::string tail(23, 'b');
  for (std::size_t offset = 0; offset <= 40; ++offset) {
    const std::string head(offset, 'a');
    for (const auto& [piece, decoded, error, error_bytes] : kReadCases) {
      const std::string text = "\"" + head + std::string(piece) + tail + "\"";
      auto v = parse(text);
      if (error.empty()) {
        ASSERT_TRUE(v.has_value()) << offset << " " << piece << ": " << v.error();
        EXPECT_EQ(*v->if_string(), head + std::string(decoded) + tail) << offset << " " << piece;
      } else {
        ASSERT_FALSE(v.has_value()) << offset << " " << piece;
        EXPECT_EQ(v.error(), std::string(error) + " at line 1 column " + std::to_string(1 + offset + error_bytes))
            << offset << " " << piece;
      }
    }
    // The closing quote itself, and a text that ends inside the string.
    auto closed = parse("[\"" + head + "\"," + std::to_string(offset) + "]");
    ASSERT_TRUE(closed.has_value()) << offset;
    EXPECT_EQ(*(*closed->if_array())[0].if_string(), head);
    EXPECT_EQ(parse("\"" + head).error(), "EOF while parsing a string at line 1 column " + std::to_string(1 + offset));
  }
}

// The escaping rule written out byte by byte, as the reference.
std::string quoted_by_hand(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

TEST(JsonLongStrings, WritingEscapesEveryByteWhereItIs) {
  const std::string pieces[] = {"\"", "\\", std::string(1, '\0'), "\x01", "\x1f", " ", "\x7f", "\xC3\xA9",
                                "\xE2\x82\xAC", "\n\"\\\x02"};
  // Short gaps put both pieces among the last 16 bytes of the string, which are looked
  // at together once fewer than 16 are left.
  for (std::size_t offset = 0; offset <= 40; ++offset) {
    for (const std::string& piece : pieces) {
      for (std::size_t gap : {0, 3, 14, 21}) {
        const std::string s = std::string(offset, 'a') + piece + std::string(gap, 'b') + piece;
        for (Style style : {Style::compact, Style::pretty}) {
          Writer w(style);
          w.begin_array().string(s).end_array();
          const std::string expected =
              style == Style::compact ? "[" + quoted_by_hand(s) + "]" : "[\n  " + quoted_by_hand(s) + "\n]";
          EXPECT_EQ(w.text(), expected) << offset << " " << gap;
          auto back = parse(w.text());
          ASSERT_TRUE(back.has_value()) << back.error();
          EXPECT_EQ(*(*back->if_array())[0].if_string(), s);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellumo::json
