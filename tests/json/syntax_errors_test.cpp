// Every syntax message of the reader, with the exact position it names.
#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"

namespace vellumo::json {
namespace {

// The error holds message and position together, so a shift of one column fails the case.
struct SyntaxCase {
  std::string_view text;
  std::string_view error;
};

const SyntaxCase kSyntax[] = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {" \n", "EOF while parsing a value at line 2 column 0"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"tru", "EOF while parsing a value at line 1 column 3"},
    {"-", "EOF while parsing a value at line 1 column 1"},
    {"1.", "EOF while parsing a value at line 1 column 2"},
    {"1e+", "EOF while parsing a value at line 1 column 3"},
    {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {"[1,2", "EOF while parsing a list at line 1 column 4"},
    {"[\n", "EOF while parsing a list at line 2 column 0"},
    {"\"abc", "EOF while parsing a string at line 1 column 4"},
    {"\"\\", "EOF while parsing a string at line 1 column 2"},
    {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
    {"[1,}", "expected value at line 1 column 4"},
    {"[tru]", "expected ident at line 1 column 5"},
    {"nul1", "expected ident at line 1 column 4"},
    {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"{1:2}", "key must be a string at line 1 column 2"},
    {"{,}", "key must be a string at line 1 column 2"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"{\"a\":1,\n}", "trailing comma at line 2 column 1"},
    {"[1] x", "trailing characters at line 1 column 5"},
    {"{}{}", "trailing characters at line 1 column 3"},
    {"\"\\q\"", "invalid escape at line 1 column 3"},
    {"\"\\u12x4\"", "unexpected end of hex escape at line 1 column 6"},
    {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
    {"\"\\uD800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
    {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
    {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
    {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"01", "invalid number at line 1 column 2"},
    {"-x", "invalid number at line 1 column 2"},
    {"1.x", "invalid number at line 1 column 3"},
    {"1ex", "invalid number at line 1 column 3"},
    {"1e400", "number out of range at line 1 column 5"},
    {"[-1e309]", "number out of range at line 1 column 7"},
};

TEST(JsonSyntax, EachMessageWithItsPosition) {
  for (const auto& [text, error] : kSyntax) {
    auto v = parse(text);
    // Stops at the first text that parses, because error() has no meaning on a result with a
    // value.
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error(), error) << text;
  }
}

TEST(JsonSyntax, LinesAndColumnsCountBytesAfterTheLastLineFeed) {
  // "é" is two bytes: columns count bytes, not characters.
  auto v = parse("[\n  \"\xC3\xA9\",\n  x]");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), "expected value at line 3 column 3");
}

TEST(JsonSyntax, DepthLimitIs127Levels) {
  // Each bracket is one byte and one level, so the 128th bracket, the first one over the limit, is
  // also column 128.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());
  // The brackets balance, so depth is the only thing wrong with this text.
  auto deep = parse(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");
  // Objects count the same as arrays.
  std::string objects;
  // One level is the five bytes {"a": and 127 of them fill 635 bytes, which puts the refused brace
  // at column 636. The objects are left open on purpose of the check: the limit has to be hit on
  // the opening brace, before the end of the text can be reported.
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  auto deep_objects = parse(objects);
  ASSERT_FALSE(deep_objects.has_value());
  EXPECT_EQ(deep_objects.error(), "recursion limit exceeded at line 1 column " + std::to_string(127 * 5 + 1));
}

TEST(JsonSyntax, WhitespaceIsOnlySpaceTabLineFeedAndCarriageReturn) {
  // All four characters are accepted before, between and after tokens.
  EXPECT_TRUE(parse(" \t\r\n[ \t\r\n1 \t\r\n] \t\r\n").has_value());
  // Form feed, vertical tab and the two-byte no-break space count as content. [1] takes three
  // bytes, so the first byte after it is column 4.
  for (std::string_view ws : {"\f", "\v", "\xC2\xA0"}) {
    auto v = parse(std::string("[1]") + std::string(ws));
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), "trailing characters at line 1 column 4");
  }
}

}  // namespace
}  // namespace vellumo::json
