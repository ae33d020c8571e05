#pragma once
// Small UTF-8 helpers the desktop services need on texts the desktop hands over
// (clipboard text, layout characters), which may be invalid UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid(std::string_view bytes);

// The code points of the text; every ill-formed sequence reads as U+FFFD.
std::vector<char32_t> decode_lossy(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string repair(std::string_view bytes);

// The text up to (not including) its first NUL character.
std::string_view up_to_nul(std::string_view text);

}  // namespace vellumo::platform::utf8
