#pragma once
// Keystroke injection into whichever window has the keyboard focus.
//
// Threading: safe from any thread (the paste worker calls it); each call is one
// atomic batch, not interleaved with another caller's batch.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vellumo::platform {

// Keys by their virtual-key numbers; the desktop maps them to its own key codes.
namespace vk {
inline constexpr std::uint16_t kEnter = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kAlt = 0x12;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kV = 0x56;
}  // namespace vk

struct KeyEvent {
  std::uint16_t virtual_key = 0;
  bool up = false;  // false: key down, true: key up

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Sends the events in order as one batch; returns how many were inserted into
  // the input stream (fewer than given means the batch was cut short or blocked).
  virtual std::size_t send_keys(std::span<const KeyEvent> events) = 0;
};

}  // namespace vellumo::platform
