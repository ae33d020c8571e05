/*
 * Finds out whether a Ctrl+Alt hotkey takes a character away from an installed keyboard layout,
 * and words the notice about it. hotkey_layout_clash narrows the modifiers and key code to one
 * virtual key, find_layout_for_key tries that key on the layouts in turn, and the first that types
 * a visible character supplies the clash, along with its display name. hotkey_layout_message then
 * builds the text from that clash. No state is kept here, so each check asks the given Layouts
 * afresh.
 */
#include "platform/layout_names.hpp"

#include <cstdio>

#include "platform/utf8_scan.hpp"
#include "text/properties.hpp"
#include "text/utf.hpp"

namespace vellumo::platform {
namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> known_name(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // Cut before the emptiness test, so a name that starts with a NUL counts as unknown and the next
  // candidate gets its turn.
  std::string_view text = utf8::up_to_nul(*name);
  if (text.empty()) return std::nullopt;
  return text::to_valid_utf8(text);
}

// The virtual-key code of a letter or main-block digit key ("KeyQ" -> 'Q',
// "Digit7" -> '7'), which is its ASCII value; nullopt for every other key.
std::optional<std::uint16_t> letter_or_digit_key(std::string_view code) {
  // The length test comes first, so code[3] is in range and longer codes such as "KeyAB" fail.
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<std::uint16_t>(code[3]);
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return static_cast<std::uint16_t>(code[5]);
  return std::nullopt;
}

}  // namespace

bool has_no_space_or_control(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    // next_code_point moves pos on itself, which is why the loop has no step.
    const char32_t c = text::next_code_point(text, pos);
    if (text::is_unicode_white_space(c) || is_control(c)) return false;
  }
  return true;
}

std::optional<std::string> key_char_on_layout(Layouts& layouts, LayoutHandle layout, std::uint16_t virtual_key,
                                              bool shift) {
  auto typed = layouts.char_on_layout(layout, virtual_key, shift);
  if (!typed) return std::nullopt;
  std::string text = text::to_valid_utf8(*typed);
  if (!has_no_space_or_control(text)) return std::nullopt;
  return text;
}

std::string layout_display_name(const LayoutInfo& info) {
  if (auto name = known_name(info.display_name)) return *name;
  if (auto name = known_name(info.layout_text)) return *name;
  if (auto name = known_name(info.language_name)) return *name;
  // A 64-bit handle needs at most sixteen digits and the NUL, so 24 bytes suffice; 0x409 gives
  // "00000409".
  char hex[24];
  std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(info.handle));
  return hex;
}

std::string layout_display_name(Layouts& layouts, LayoutHandle layout) {
  LayoutInfo info = layouts.layout_info(layout);
  // The handle asked about is the one named, whatever the desktop filled in.
  info.handle = layout;
  return layout_display_name(info);
}

std::optional<LayoutClash> find_layout_for_key(Layouts& layouts, std::uint16_t virtual_key, bool shift) {
  for (LayoutHandle layout : layouts.keyboard_layouts()) {
    if (auto character = key_char_on_layout(layouts, layout, virtual_key, shift))
      return LayoutClash{std::move(*character), layout_display_name(layouts, layout)};
  }
  return std::nullopt;
}

// The mask leaves Shift out: Ctrl+Alt+Shift is 0x209, masked to 0x9, and passes, while
// Ctrl+Alt+Meta stays 0x49 and is no clash.
std::optional<LayoutClash> hotkey_layout_clash(Layouts& layouts, std::uint32_t modifiers, std::string_view code) {
  using namespace hotkey_bits;
  // Ctrl and Alt both held and no Win key: that is AltGr. Shift only changes which
  // character it types.
  if ((modifiers & (kAlt | kControl | kMeta | kSuper)) != (kAlt | kControl)) return std::nullopt;
  auto virtual_key = letter_or_digit_key(code);
  if (!virtual_key) return std::nullopt;
  return find_layout_for_key(layouts, *virtual_key, (modifiers & kShift) != 0);
}

std::string hotkey_layout_message(const LayoutClash& clash, std::string_view label) {
  std::string message = "On your ";
  message += clash.layout_name;
  message += " keyboard layout, ";
  message += label;
  message += " is how you type ";
  message += clash.character;
  message += ", and Vellumo takes it while it runs. Choose another combination under Settings \u2192 Global hotkey.";
  return message;
}

}  // namespace vellumo::platform
