#pragma once
// Whether a Ctrl+Alt hotkey is a character key on an installed keyboard layout. On
// many layouts Ctrl+Alt acts as AltGr, so a global hotkey on such a combination
// takes that character away from the user everywhere while the program runs.
//
// Use after a successful registration (set-up and set_hotkey):
//   auto parsed = shell::parse_hotkey_text(text);            // no modifier test
//   if (parsed) if (auto clash = hotkey_layout_clash(layouts, parsed->modifiers, parsed->code))
//     push_notice({kHotkeyLayoutNoticeKind, hotkey_layout_message(*clash, label)});
// where `label` is hotkey_label(text) joined with "+" ("Ctrl+Alt+Q").
//
// Threading: main thread (like Layouts). Nothing here fails or keeps state: every
// unreadable name falls back to the next one, every unreadable layout is skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/layouts.hpp"

namespace vellumo::platform {

inline constexpr std::string_view kHotkeyLayoutNoticeKind = "hotkey-layout";

// A layout on which the hotkey types a character.
struct LayoutClash {
  std::string character;    // what the key types with AltGr (and Shift when held)
  std::string layout_name;  // layout_display_name of that layout

  friend bool operator==(const LayoutClash&, const LayoutClash&) = default;
};

// True when the text is not empty and holds no white space (Unicode White_Space)
// and no control character (U+0000..U+001F, U+007F..U+009F).
bool has_no_space_or_control(std::string_view text);

// The character the key types with AltGr held (and Shift when `shift`) on the
// layout; nullopt for nothing, a dead key, white space or control characters.
std::optional<std::string> key_char_on_layout(Layouts& layouts, LayoutHandle layout, std::uint16_t virtual_key,
                                              bool shift);

// A layout's name for the user: its display name, else its layout text, else its
// language's display name, else the handle in upper-case hexadecimal with at least
// eight digits. Names count up to their first NUL; empty ones are unknown.
std::string layout_display_name(const LayoutInfo& info);
std::string layout_display_name(Layouts& layouts, LayoutHandle layout);

// The first installed layout, in the desktop's order, on which the key types a
// character, with that character.
std::optional<LayoutClash> find_layout_for_key(Layouts& layouts, std::uint16_t virtual_key, bool shift);

// The hotkey service's modifier bits (the values of shell::modifier) that the check
// looks at.
namespace hotkey_bits {
inline constexpr std::uint32_t kAlt = 0x1;
inline constexpr std::uint32_t kControl = 0x8;
inline constexpr std::uint32_t kMeta = 0x40;
inline constexpr std::uint32_t kShift = 0x200;
inline constexpr std::uint32_t kSuper = 0x2000;
}  // namespace hotkey_bits

// The clash check for a parsed hotkey (modifier bits and the key's UI Events code
// value). Only Ctrl+Alt (Shift allowed, no Win key) on a letter ("KeyA".."KeyZ") or
// a main-block digit ("Digit0".."Digit9") is checked; anything else is no clash.
std::optional<LayoutClash> hotkey_layout_clash(Layouts& layouts, std::uint32_t modifiers, std::string_view code);

// The "hotkey-layout" notice's message. The same clash and label always give the
// same text (the manager page remembers a dismissed notice by it).
std::string hotkey_layout_message(const LayoutClash& clash, std::string_view label);

}  // namespace vellumo::platform
