#pragma once
// Full Unicode case mapping of UTF-8 text with the locale-independent (root) rules:
// one character may become several ("ß" upper-cases to "SS", "İ" lower-cases to "i"
// and a combining dot), and a Greek capital sigma lower-cases to "ς" at the end of a
// word. The result never depends on the user's locale. Malformed UTF-8 in the input
// comes out as U+FFFD.
#include <string>
#include <string_view>

namespace vellumo::text {

std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

}  // namespace vellumo::text
