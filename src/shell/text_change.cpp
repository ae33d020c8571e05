#include "shell/text_change.hpp"

#include <algorithm>

namespace vellumo::shell {
namespace {

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// UTF-16 code units of whole UTF-8 characters: one per character, two for those of four
// bytes (a surrogate pair).
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += static_cast<std::size_t>(!continuation(c)) + static_cast<std::size_t>(byte >= 0xF0);
  }
  return units;
}

}  // namespace

TextChange text_change(std::string_view before, std::string_view after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t front =
      static_cast<std::size_t>(std::mismatch(before.begin(), before.begin() + shorter, after.begin()).first - before.begin());
  // Equal bytes up to a character's middle: that character differs, it goes whole.
  while (front > 0 && front < after.size() && continuation(after[front])) --front;
  while (front > 0 && front < before.size() && continuation(before[front])) --front;
  const std::size_t room = shorter - front;
  std::size_t back = static_cast<std::size_t>(
      std::mismatch(before.rbegin(), before.rbegin() + room, after.rbegin()).first - before.rbegin());
  // The shared end starts on a character's first byte in both texts.
  while (back > 0 && continuation(after[after.size() - back])) --back;
  TextChange change;
  change.front = utf16_units(after.substr(0, front));
  change.back = utf16_units(after.substr(after.size() - back));
  change.middle = after.substr(front, after.size() - front - back);
  return change;
}

}  // namespace vellumo::shell
