#pragma once
// UTF-8 and UTF-16 text: validation, conversion, and walking code point by code point.
// Conversions never fail: a sequence that is not well-formed (a broken UTF-8 byte, a
// lone UTF-16 surrogate) becomes U+FFFD, so that every text has a form.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo::text {

inline constexpr char32_t kReplacement = U'\uFFFD';

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD; well-formed text
// comes back unchanged.
std::string to_valid_utf8(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);

// The code point starting at `pos`, advancing `pos` past it; a malformed sequence
// gives U+FFFD and advances by its maximal ill-formed part (at least one byte).
// Requires pos < s.size().
char32_t next_code_point(std::string_view s, std::size_t& pos);

}  // namespace vellumo::text
