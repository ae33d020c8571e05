// UTF-8 validation and UTF-8/UTF-16 conversion.
#include <gtest/gtest.h>

#include "text/utf.hpp"

namespace vellumo::text {
namespace {

TEST(TextUtf8, Validation) {
  struct Row {
    std::string_view bytes;
    bool valid;
  };
  const Row rows[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xEF\xBB", false},          // a cut byte-order mark
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\x80", false},
      {"\xE2\x82", false},
  };
  for (const auto& [bytes, valid] : rows) EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(TextUtf8, ToValidReplacesEachIllFormedPart) {
  using namespace std::string_view_literals;
  struct Row {
    std::string_view bytes, valid;
  };
  const Row rows[] = {
      {"", ""},
      {"a\xC3\xA9\0b"sv, "a\xC3\xA9\0b"sv},                       // well-formed, NUL included
      {"x\xFFy", "x\xEF\xBF\xBDy"},                               // a byte no sequence starts with
      {"\xE2\x82!", "\xEF\xBF\xBD!"},                             // a cut sequence is one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: one for each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong "/"
  };
  for (const auto& [bytes, valid] : rows) EXPECT_EQ(to_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(TextUtf16, RoundTripAndReplacement) {
  const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(to_utf16(mixed), u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(to_utf8(to_utf16(mixed)), mixed);
  // Lone surrogates and broken bytes have no text form: U+FFFD.
  EXPECT_EQ(to_utf8(std::u16string(u"x\xD800y\xDC00")), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  EXPECT_EQ(to_utf16("x\xFFy"), u"x\uFFFDy");
}

TEST(TextUtf8, WalkingCodePoints) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82!";
  std::u32string seen;
  for (std::size_t pos = 0; pos < s.size();) seen.push_back(next_code_point(s, pos));
  EXPECT_EQ(seen, U"a\u00E9\U0001F600\uFFFD!");
  std::string back;
  for (char32_t c : std::u32string(U"a\u00E9\U0001F600")) append_utf8(back, c);
  EXPECT_EQ(back, "a\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vellumo::text
