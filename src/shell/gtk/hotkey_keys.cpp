/*
 * Turns a key's code name and the program's modifier bits into the keysym and the modifier mask a
 * hotkey is grabbed with. Letters, digits and function keys are computed from their place in a run
 * of consecutive keysyms, and other names are looked up in a table. Neither function keeps state
 * or needs a display, so they can be called in any order.
 */
#include "shell/gtk/hotkey_keys.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace vellumo::shell::gtk {
namespace {

struct CodeKeysym {
  std::string_view code;
  unsigned long keysym;
};

// Searched from the top by whole name, so the order carries no meaning. Names the arithmetic
// handles, such as KeyA, Digit1 or F5, never get this far.
constexpr CodeKeysym kNamedKeys[] = {
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Prior},
    {"PageDown", XK_Next},
    {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"Escape", XK_Escape},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Semicolon", XK_semicolon},
    {"Slash", XK_slash},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"Backslash", XK_backslash},
    {"IntlBackslash", XK_less},
    {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock},
    {"Pause", XK_Pause},
    {"CapsLock", XK_Caps_Lock},
    {"NumLock", XK_Num_Lock},
    {"ContextMenu", XK_Menu},
    {"NumpadAdd", XK_KP_Add},
    {"NumpadSubtract", XK_KP_Subtract},
    {"NumpadMultiply", XK_KP_Multiply},
    {"NumpadDivide", XK_KP_Divide},
    {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadEnter", XK_KP_Enter},
    {"NumpadEqual", XK_KP_Equal},
    {"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    {"AudioVolumeDown", XF86XK_AudioLowerVolume},
    {"AudioVolumeMute", XF86XK_AudioMute},
    {"MediaPlayPause", XF86XK_AudioPlay},
    {"MediaStop", XF86XK_AudioStop},
    {"MediaTrackNext", XF86XK_AudioNext},
    {"MediaTrackPrevious", XF86XK_AudioPrev},
    {"Numpad0", XK_KP_0},
    {"Numpad1", XK_KP_1},
    {"Numpad2", XK_KP_2},
    {"Numpad3", XK_KP_3},
    {"Numpad4", XK_KP_4},
    {"Numpad5", XK_KP_5},
    {"Numpad6", XK_KP_6},
    {"Numpad7", XK_KP_7},
    {"Numpad8", XK_KP_8},
    {"Numpad9", XK_KP_9},
};

}  // namespace

std::optional<unsigned long> keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    // For "KeyV", 'V' - 'A' is 21 and XK_a + 21 is XK_v, the unshifted letter.
    return XK_a + static_cast<unsigned long>(code[3] - 'A');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return XK_0 + static_cast<unsigned long>(code[5] - '0');
  }
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // "F12" reads as 1, then 1 * 10 + 2 = 12, which gives XK_F1 + 11. F0 and F25 fall outside the
    // range and name no key.
    if (n >= 1 && n <= 24) return XK_F1 + static_cast<unsigned long>(n - 1);
    return std::nullopt;
  }
  for (const CodeKeysym& k : kNamedKeys) {
    if (k.code == code) return k.keysym;
  }
  return std::nullopt;
}

// Control and Shift have fixed bits in X, while the other three sit on whichever Mod bits `masks`
// holds. With the default masks Super and Meta share Mod4Mask, so asking for both sets one bit.
// Num Lock's bit is not added here.
unsigned int x_modifiers(std::uint32_t modifiers, const ModifierMasks& masks) {
  unsigned int x = 0;
  if (modifiers & modifier::kControl) x |= ControlMask;
  if (modifiers & modifier::kShift) x |= ShiftMask;
  if (modifiers & modifier::kAlt) x |= masks.alt;
  if (modifiers & modifier::kSuper) x |= masks.super;
  if (modifiers & modifier::kMeta) x |= masks.meta;
  return x;
}

}  // namespace vellumo::shell::gtk
