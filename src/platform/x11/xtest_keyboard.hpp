#pragma once
// platform::Keyboard through the XTEST extension. Each batch opens its own X
// connection (the paste worker's own), so it never queues behind the main thread's
// requests, and resolves the keys on the layout that is active at that moment:
// letters and digits by the character they type in the current group. Where that
// group has no Latin letters (Russian, Greek), the key that types the letter in
// another group is taken, as toolkits match shortcuts there, and failing that the
// key at the letter's US position (so Ctrl+V is the V key on a Russian layout).
//
// Threading: any thread; batches are serialised.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/keyboard.hpp"

namespace vellumo::platform::x11 {

// The XKB name of the key at a letter's or digit's position on a US keyboard
// ("AB04" for V); empty for other virtual keys.
std::string_view us_key_name(std::uint16_t virtual_key);

class XTestKeyboard final : public Keyboard {
 public:
  std::size_t send_keys(std::span<const KeyEvent> events) override;
};

// What in this process may hold the keyboard with an active grab (the hotkey's line,
// holding the keys typed after a pick for the paste): X would hand it the keys a batch
// types too, so each batch is typed through it.
class KeyboardHold {
 public:
  virtual ~KeyboardHold() = default;
  // Runs `type`, which types a batch on the connection it is given and waits until the
  // server has carried it out, with the keyboard let go for it and held again after,
  // unless nothing holds it now. A holder that keeps every other client's keys from
  // coming between the two under a server grab gives `type` its own connection, the one
  // the grab never keeps waiting; null means the batch's own.
  virtual void let_through(const std::function<void(Display*)>& type) = 0;
};

// Every batch from now on goes through `hold` (null: none). Returns once no batch is
// going through the one set before.
void set_keyboard_hold(KeyboardHold* hold);

}  // namespace vellumo::platform::x11
