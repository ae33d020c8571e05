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

}  // namespace vellumo::platform::x11
