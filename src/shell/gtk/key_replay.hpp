#pragma once
// Keys the program took from the keyboard and gives back: typed again through XTest, so
// that they reach whatever window has the keyboard focus, as if typed now.
#include <X11/Xlib.h>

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

// Types `keys` again on `display`, in order, for the window that has the focus when the
// X server carries them out. A caller that holds the keyboard lets it go on the same
// connection first: the server carries out one connection's requests in order, so the
// keys come after the grab's end. The key codes count, not the modifier state each key
// came with: the modifiers are the keyboard's as the keys are typed again, and a
// modifier let go or pressed among `keys` is typed again with them. A release whose
// press is not among `keys` is left out (the window never saw that key go down), and
// every key still down at the end is let go: a key XTest pressed stays down until XTest
// lets it go, whatever the user does with the real one. False when the server has no
// XTest; then nothing is typed.
bool replay_keys(Display* display, std::span<const CaughtKey> keys);

// The X key code of the key a page names by its place on the keyboard
// (KeyboardEvent.code, "KeyA"), as WebKitGTK names the key codes of X's evdev key
// map, whose codes are the kernel's plus 8; nullopt for a name it has none for.
std::optional<std::uint32_t> key_code_of_place(std::string_view place);

}  // namespace vellumo::shell::gtk
