/*
 * Answers yes-or-no questions about one code point: the alphabetic and number tests ask ICU's
 * data, while the two whitespace tests compare against fixed lists and so do not change with the
 * ICU in use.
 */
#include "text/properties.hpp"

#include <unicode/uchar.h>

namespace vellumo::text {

namespace {

// A code point has one general category, so at most one number test holds: U+0035 is decimal,
// U+2167 a letter number.
int8_t category(char32_t cp) { return u_charType(static_cast<UChar32>(cp)); }

}  // namespace

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }
bool is_decimal_number(char32_t cp) { return category(cp) == U_DECIMAL_DIGIT_NUMBER; }
bool is_letter_number(char32_t cp) { return category(cp) == U_LETTER_NUMBER; }
bool is_other_number(char32_t cp) { return category(cp) == U_OTHER_NUMBER; }

bool is_whitespace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace vellumo::text
