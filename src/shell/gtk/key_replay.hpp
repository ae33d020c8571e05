#pragma once
// Keys the program took from the keyboard and gives back: typed again through XTest, so
// that they reach whatever window has the keyboard focus, as if typed now.
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/key_catch.hpp"

namespace vellumo::shell::gtk {

// Which keys a run of key events leaves down, the events taken in order.
class KeysDown {
 public:
  // False for a release whose press is not in the run (its window never saw the key go
  // down); a press of a key already down (a repeat) counts once.
  bool take(const CaughtKey& key);
  const std::vector<std::uint32_t>& codes() const { return down_; }

 private:
  std::vector<std::uint32_t> down_;
};

// The keyboard as the X server holds it at one moment: which keys are down, and the
// modifier bit each modifier key sets (Shift, Control, Mod1, Mod3 to Mod5; none for the
// locks, whose state is not held down).
struct KeyboardNow {
  std::array<bool, 256> down{};
  std::array<unsigned int, 256> modifier{};
  // One round trip for each.
  static KeyboardNow read(Display* display);
};

// Whether `keys` typed again now would reach their window as they were typed. A key
// the server counts as down is down for every key typed after it, whoever typed it: a
// modifier held now that the first key typed was not typed with (the Ctrl and Alt of a
// hotkey pressed after it) would be on every key ("x" would be Ctrl+Alt+X), and a plain
// key pressed among them and still down would be taken for a repeat and let go before
// the user lets it go. A modifier pressed among them and still down is right where the
// keys before its press are modifiers too (typed again, it is left to the user's hand;
// see replay_keys). While not, the caller waits for the keys to come up, for a while.
bool types_as_typed(std::span<const CaughtKey> keys, const KeyboardNow& now);

// Types `keys` again on `display`, in order, for the window that has the focus when the
// X server carries them out. A caller that holds the keyboard lets it go on the same
// connection first: the server carries out one connection's requests in order, so the
// keys come after the grab's end. The key codes count, not the modifier state each key
// came with: the modifiers are the keyboard's as the keys are typed again (see
// types_as_typed), and a modifier let go or pressed among `keys` is typed again with
// them. A release whose press is not among `keys` is left out (the window never saw
// that key go down). A modifier pressed among them, not let go and down `now` is not
// typed at all: the user holds it, and it is down for the keys after it as it was; a
// press typed for it would want a release the user never made. Every other key still
// down at the end is let go: a key XTest pressed stays down until XTest lets it go,
// whatever the user does with the real one. False when the server has no XTest; then
// nothing is typed.
bool replay_keys(Display* display, std::span<const CaughtKey> keys, const KeyboardNow& now);

// The X key code of the key a page names by its place on the keyboard
// (KeyboardEvent.code, "KeyA"), as WebKitGTK names the key codes of X's evdev key
// map, whose codes are the kernel's plus 8; nullopt for a name it has none for.
std::optional<std::uint32_t> key_code_of_place(std::string_view place);

}  // namespace vellumo::shell::gtk
