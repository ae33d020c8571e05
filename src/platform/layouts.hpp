#pragma once
// Installed keyboard layouts, for warning when a Ctrl+Alt hotkey is a character
// key (AltGr) on one of them. The desktop fills the names it knows; the choice
// among them, and the hexadecimal last resort, are made by portable code.
//
// Threading: main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellumo::platform {

using LayoutHandle = std::uint64_t;

// What the desktop knows of a layout's names; an empty or absent name is unknown.
struct LayoutInfo {
  LayoutHandle handle = 0;
  std::optional<std::string> display_name;   // the layout's localised display name
  std::optional<std::string> layout_text;    // the layout's plain descriptive text
  std::optional<std::string> language_name;  // the display name of the layout's language
};

class Layouts {
 public:
  virtual ~Layouts() = default;
  // The installed layouts in the desktop's own order.
  virtual std::vector<LayoutHandle> keyboard_layouts() = 0;
  // The text (UTF-8) that the key types on the layout with AltGr held (and Shift
  // when `shift`); nullopt when it types nothing or is a dead key. `virtual_key` is
  // a virtual-key number: a letter's or digit's ASCII value (0x41..0x5A, 0x30..0x39)
  // for the main-block keys that carry those characters on a US layout. The text is
  // returned as the layout produces it, control characters and blanks included.
  virtual std::optional<std::string> char_on_layout(LayoutHandle layout, std::uint16_t virtual_key,
                                                    bool shift) = 0;
  virtual LayoutInfo layout_info(LayoutHandle layout) = 0;
};

}  // namespace vellumo::platform
