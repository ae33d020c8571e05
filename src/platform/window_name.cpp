/*
 * Names a window by trying its title and then its class, each tidied first, so a title of nothing
 * but blanks gives way to the class.
 */
#include "platform/window_name.hpp"

#include "text/utf.hpp"

namespace vellumo::platform {
namespace {

// Blank runs (control characters too) made one blank and trimmed, at most
// kWindowNameLimit characters.
std::string tidy(std::string_view raw) {
  const std::string valid = text::to_valid_utf8(raw);
  std::u32string characters;
  bool blank = false;
  for (std::size_t pos = 0; pos < valid.size();) {
    const char32_t c = text::next_code_point(valid, pos);
    if (c <= U' ' || c == 0x7F) {
      // Leading blanks are dropped because nothing precedes them, and trailing ones because a
      // blank is written only ahead of a further character.
      blank = !characters.empty();
      continue;
    }
    if (blank) characters += U' ';
    blank = false;
    characters += c;
  }
  // With the limit at 60, a text of 61 characters keeps its first 59 and gains the ellipsis.
  if (characters.size() > kWindowNameLimit) characters.replace(kWindowNameLimit - 1, std::u32string::npos, U"…");
  std::string out;
  for (char32_t c : characters) text::append_utf8(out, c);
  return out;
}

}  // namespace

std::optional<std::string> window_name(Foreground& foreground, WindowId window) {
  for (auto raw : {foreground.window_title(window), foreground.window_class(window)}) {
    if (!raw) continue;
    if (std::string name = tidy(*raw); !name.empty()) return name;
  }
  return std::nullopt;
}

}  // namespace vellumo::platform
