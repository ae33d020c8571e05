/*
 * Types caught key events back into the X server through XTEST, and judges beforehand whether they
 * would come out as they were typed. One KeyboardNow snapshot of the keys and modifiers that are
 * down serves both steps: types_as_typed gives the verdict, and replay_keys sends the events
 * without asking for it. Both leave out the same still-held modifiers, so the verdict fits what is
 * sent. A separate lookup turns a page's key names into X key codes.
 */
#include "shell/gtk/key_replay.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vellumo::shell::gtk {

// Answers whether the event belongs in a replay. A repeated press does, but is listed once, so a
// single release clears it. A release with no press before it does not: that key went down before
// the first event given here.
bool KeysDown::take(const CaughtKey& key) {
  const auto it = std::ranges::find(down_, key.code);
  if (key.press) {
    if (it == down_.end()) down_.push_back(key.code);
    return true;
  }
  if (it == down_.end()) return false;
  down_.erase(it);
  return true;
}

KeyboardNow KeyboardNow::read(Display* display) {
  KeyboardNow now;
  if (!display) return now;
  std::array<char, 32> bits{};
  XQueryKeymap(display, bits.data());
  // The server packs one bit per key code, lowest bit first: code 50 is bit 2 of byte 6.
  for (std::size_t code = 0; code < now.down.size(); ++code) now.down[code] = (bits[code / 8] & (1 << (code % 8))) != 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return now;
  for (int mod = 0; mod < 8; ++mod) {
    // The locks stay on without a key held; Mod2 is Num Lock's on every usual map.
    if (mod == LockMapIndex || mod == Mod2MapIndex) continue;
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
      // The map holds max_keypermod slots for each modifier, with 0 for an empty one. With 4
      // slots, Mod1 (index 3) has entries 12 to 15 and gives the bit 1 << 3, which is Mod1Mask. A
      // key listed under several modifiers collects all their bits.
      if (code != 0) now.modifier[code] |= 1u << mod;
    }
  }
  XFreeModifiermap(map);
  return now;
}

namespace {

bool has(const std::vector<std::uint32_t>& codes, std::uint32_t code) { return std::ranges::find(codes, code) != codes.end(); }

// The modifiers pressed among `keys`, not let go among them and down `now`: the user
// holds them, and they are typed neither down nor up.
std::vector<std::uint32_t> held_modifiers(std::span<const CaughtKey> keys, const KeyboardNow& now) {
  KeysDown down;
  for (const CaughtKey& key : keys) down.take(key);
  std::vector<std::uint32_t> held;
  for (std::uint32_t code : down.codes())
    if (code < now.down.size() && now.down[code] && now.modifier[code] != 0) held.push_back(code);
  return held;
}

}  // namespace

// False when the keyboard as it is now would change what the replay types. Without a press among
// the keys there is nothing to type, and the answer is true.
bool types_as_typed(std::span<const CaughtKey> keys, const KeyboardNow& now) {
  KeysDown down;
  for (const CaughtKey& key : keys) down.take(key);
  const std::vector<std::uint32_t> held = held_modifiers(keys, now);
  const auto first_press = std::ranges::find_if(keys, [](const CaughtKey& k) { return k.press; });
  if (first_press == keys.end()) return true;
  // A held modifier is right only for the keys after its press.
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (!it->press || has(held, it->code)) continue;
    if (now.modifier[it->code & 0xff] != 0) continue;
    // A held modifier is already down when the replay begins, so it would also act on keys typed
    // before it. With "a" pressed first and Shift after it and still held, the replay would give
    // "A".
    const bool before_a_held_one = std::any_of(it + 1, keys.end(), [&](const CaughtKey& later) {
      return later.press && has(held, later.code);
    });
    if (before_a_held_one) return false;
  }
  for (std::size_t code = 0; code < now.down.size(); ++code) {
    if (!now.down[code]) continue;
    const bool pressed_here = has(down.codes(), static_cast<std::uint32_t>(code));
    if (pressed_here) {
      // An ordinary key still down would be typed and then released by replay_keys while the user
      // is holding it.
      if (now.modifier[code] == 0) return false;
    } else if ((now.modifier[code] & ~first_press->state) != 0) {
      // This modifier's press is not among the keys, so it is harmless only if the first press
      // already carried it. With Control (4) in that state and Shift (1) down now, 1 & ~4 leaves 1
      // and the replay would add Shift.
      return false;
    }
  }
  return true;
}

bool replay_keys(Display* display, std::span<const CaughtKey> keys, const KeyboardNow& now) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // False means that nothing was sent.
  if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
  const std::vector<std::uint32_t> held = held_modifiers(keys, now);
  KeysDown down;
  for (const CaughtKey& key : keys) {
    // Skips the releases as well as the presses: a faked release would lift a modifier the user
    // still holds.
    if (has(held, key.code)) continue;
    if (down.take(key)) XTestFakeKeyEvent(display, key.code, key.press ? True : False, CurrentTime);
  }
  // Keys whose release was not caught are let go here, or the server would keep them down and
  // repeat them.
  for (std::uint32_t code : down.codes()) XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  return true;
}

namespace {

// The kernel's key codes of the places a page can name, sorted by name.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 105> kPlaces{{
    {"AltLeft", 56}, {"AltRight", 100}, {"ArrowDown", 108}, {"ArrowLeft", 105}, {"ArrowRight", 106},
    {"ArrowUp", 103}, {"Backquote", 41}, {"Backslash", 43}, {"Backspace", 14}, {"BracketLeft", 26},
    {"BracketRight", 27}, {"CapsLock", 58}, {"Comma", 51}, {"ContextMenu", 127}, {"ControlLeft", 29},
    {"ControlRight", 97}, {"Delete", 111}, {"Digit0", 11}, {"Digit1", 2}, {"Digit2", 3}, {"Digit3", 4},
    {"Digit4", 5}, {"Digit5", 6}, {"Digit6", 7}, {"Digit7", 8}, {"Digit8", 9}, {"Digit9", 10}, {"End", 107},
    {"Enter", 28}, {"Equal", 13}, {"Escape", 1}, {"F1", 59}, {"F10", 68}, {"F11", 87}, {"F12", 88}, {"F2", 60},
    {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {"Home", 102},
    {"Insert", 110}, {"IntlBackslash", 86}, {"KeyA", 30}, {"KeyB", 48}, {"KeyC", 46}, {"KeyD", 32},
    {"KeyE", 18}, {"KeyF", 33}, {"KeyG", 34}, {"KeyH", 35}, {"KeyI", 23}, {"KeyJ", 36}, {"KeyK", 37},
    {"KeyL", 38}, {"KeyM", 50}, {"KeyN", 49}, {"KeyO", 24}, {"KeyP", 25}, {"KeyQ", 16}, {"KeyR", 19},
    {"KeyS", 31}, {"KeyT", 20}, {"KeyU", 22}, {"KeyV", 47}, {"KeyW", 17}, {"KeyX", 45}, {"KeyY", 21},
    {"KeyZ", 44}, {"MetaLeft", 125}, {"MetaRight", 126}, {"Minus", 12}, {"NumLock", 69}, {"Numpad0", 82},
    {"Numpad1", 79}, {"Numpad2", 80}, {"Numpad3", 81}, {"Numpad4", 75}, {"Numpad5", 76}, {"Numpad6", 77},
    {"Numpad7", 71}, {"Numpad8", 72}, {"Numpad9", 73}, {"NumpadAdd", 78}, {"NumpadDecimal", 83},
    {"NumpadDivide", 98}, {"NumpadEnter", 96}, {"NumpadMultiply", 55}, {"NumpadSubtract", 74},
    {"PageDown", 109}, {"PageUp", 104}, {"Pause", 119}, {"Period", 52}, {"PrintScreen", 99}, {"Quote", 40},
    {"ScrollLock", 70}, {"Semicolon", 39}, {"ShiftLeft", 42}, {"ShiftRight", 54}, {"Slash", 53}, {"Space", 57},
    {"Tab", 15},
}};

}  // namespace

std::optional<std::uint32_t> key_code_of_place(std::string_view place) {
  // The binary search relies on the table's byte order, where F10 comes before F2. It stops at the
  // first name not less than `place`, so the name still has to be compared: "Digit" stops at
  // Digit0 and is refused.
  const auto it = std::ranges::lower_bound(kPlaces, place, {}, &std::pair<std::string_view, std::uint32_t>::first);
  if (it == kPlaces.end() || it->first != place) return std::nullopt;
  // X key codes on Linux are the kernel's plus 8, as X reserves the codes below 8: KeyA is 30 in
  // the table and 38 here.
  return it->second + 8;
}

}  // namespace vellumo::shell::gtk
