#pragma once
// Unicode properties of single code points, from the Unicode data that ICU carries.
namespace vellumo::text {

bool is_alphabetic(char32_t cp);      // the Alphabetic property
bool is_decimal_number(char32_t cp);  // general category Nd
bool is_letter_number(char32_t cp);   // general category Nl
bool is_other_number(char32_t cp);    // general category No
// Whitespace as the pages define it: U+0009..U+000D, U+0020, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
bool is_whitespace(char32_t cp);
// The Unicode White_Space property: the set above without U+FEFF and with U+0085.
bool is_unicode_white_space(char32_t cp);

}  // namespace vellumo::text
