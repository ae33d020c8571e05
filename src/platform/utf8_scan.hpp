#pragma once
// Helpers the desktop services need on texts the desktop hands over (clipboard text,
// layout characters), which may be invalid UTF-8. The UTF-8 scanning itself is
// text/utf.hpp's (is_valid_utf8, to_valid_utf8, next_code_point).
#include <string_view>
#include <vector>

namespace vellumo::platform::utf8 {

// The code points of the text; every ill-formed sequence reads as U+FFFD.
std::vector<char32_t> decode_lossy(std::string_view bytes);

// The text up to (not including) its first NUL character.
std::string_view up_to_nul(std::string_view text);

}  // namespace vellumo::platform::utf8
