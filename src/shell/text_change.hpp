#pragma once
// How a UTF-8 text differs from an earlier one, as a page that holds the earlier one
// can apply it: the two texts share `front` UTF-16 code units at the start and `back`
// at the end (JavaScript's string lengths), and between them the newer text has
// `middle`. A library rewritten for one prompt's use count differs in a few bytes, so
// the page is sent those instead of the whole text again.
#include <cstddef>
#include <string_view>

namespace vellumo::shell {

struct TextChange {
  std::size_t front = 0;    // UTF-16 code units both texts start with
  std::size_t back = 0;     // UTF-16 code units both texts end with
  std::string_view middle;  // what the newer text has between them, whole characters
};

// Both texts must be valid UTF-8. The shared ends never overlap in either text, and
// never split a character.
TextChange text_change(std::string_view before, std::string_view after);

}  // namespace vellumo::shell
