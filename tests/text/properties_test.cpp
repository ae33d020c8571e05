// Code point properties.
#include <gtest/gtest.h>

#include "text/properties.hpp"

namespace vellumo::text {
namespace {

TEST(TextProperties, Table) {
  struct Row {
    char32_t cp;
    bool alphabetic, decimal, letter_number, other_number, whitespace, unicode_white_space;
  };
  const Row rows[] = {
      {U'a', true, false, false, false, false, false},
      {U'\u00E9', true, false, false, false, false, false},
      {U'\u4E2D', true, false, false, false, false, false},   // CJK ideograph
      {U'\u0345', true, false, false, false, false, false},   // combining ypogegrammeni: alphabetic, no letter
      {U'7', false, true, false, false, false, false},
      {U'\u0663', false, true, false, false, false, false},   // Arabic-Indic three
      {U'\u2163', true, false, true, false, false, false},    // Roman numeral four: alphabetic too
      {U'\u00BD', false, false, false, true, false, false},   // one half
      {U'\u00B2', false, false, false, true, false, false},   // superscript two
      {U'_', false, false, false, false, false, false},
      {U'\u00A0', false, false, false, false, true, true},
      {U'\u2028', false, false, false, false, true, true},
      {U'\uFEFF', false, false, false, false, true, false},
      {U'\u200B', false, false, false, false, false, false},  // zero width space is white space in neither set
      {U'\u0085', false, false, false, false, false, true},   // NEL is only in the Unicode White_Space set
  };
  for (const Row& r : rows) {
    EXPECT_EQ(is_alphabetic(r.cp), r.alphabetic) << std::hex << static_cast<unsigned>(r.cp);
    EXPECT_EQ(is_decimal_number(r.cp), r.decimal) << std::hex << static_cast<unsigned>(r.cp);
    EXPECT_EQ(is_letter_number(r.cp), r.letter_number) << std::hex << static_cast<unsigned>(r.cp);
    EXPECT_EQ(is_other_number(r.cp), r.other_number) << std::hex << static_cast<unsigned>(r.cp);
    EXPECT_EQ(is_whitespace(r.cp), r.whitespace) << std::hex << static_cast<unsigned>(r.cp);
    EXPECT_EQ(is_unicode_white_space(r.cp), r.unicode_white_space) << std::hex << static_cast<unsigned>(r.cp);
  }
}

}  // namespace
}  // namespace vellumo::text
