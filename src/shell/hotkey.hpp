#pragma once
// Global hotkeys: the text form ("ctrl+alt+v") parsed into modifiers and a key,
// and the service that grabs a hotkey system-wide and reports presses and releases.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::shell {

// Modifier bits as the hotkey service reports them.
namespace modifier {
inline constexpr std::uint32_t kAlt = 0x1;
inline constexpr std::uint32_t kControl = 0x8;
inline constexpr std::uint32_t kMeta = 0x40;  // never produced by the parser: Meta reads as Super
inline constexpr std::uint32_t kShift = 0x200;
inline constexpr std::uint32_t kSuper = 0x2000;
}  // namespace modifier

struct Hotkey {
  std::uint32_t modifiers = 0;
  // The key as a UI Events code value: "KeyA".."KeyZ", "Digit0".."Digit9", "F1",
  // "Space", "ArrowUp", "Comma", "Numpad1", ...
  std::string code;

  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// Reads a hotkey text: pieces joined by "+", modifiers first (ctrl/control,
// alt/option, shift, super/meta/win/cmd/command), then exactly one key, any letter
// case, blanks around pieces ignored. A text without modifiers parses (callers
// that need one test it). The error is the parser's own description:
//   Found empty token while parsing hotkey: {text}
//   Invalid hotkey format: "{text}", an hotkey should have the modifiers first and only one main key, for example: "Shift + Alt + K"
//   "{piece}" is not recognised as a key for a hotkey
std::expected<Hotkey, std::string> parse_hotkey_text(std::string_view text);

// The hotkey as traces and error sentences name it: the held modifiers in the order
// ctrl, alt, shift, super, meta, then the key's code value ("ctrl+alt+KeyV").
std::string format_hotkey(const Hotkey& hotkey);

enum class HotkeyState { Pressed, Released };

using HotkeyHandler = std::function<void(const Hotkey& hotkey, HotkeyState state)>;

// Threading: register/unregister/is_registered on the main thread. The handler
// gets presses on the main thread; after each press the service watches the key
// (polling every 50 ms on a short-lived thread of its own) and reports the release
// from that thread.
class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  // Set before the first registration.
  virtual void set_handler(HotkeyHandler handler) = 0;
  // The error is the service's sentence, shown to the user unchanged (e.g. the
  // combination is owned by another program).
  virtual std::expected<void, std::string> register_hotkey(const Hotkey& hotkey) = 0;
  virtual std::expected<void, std::string> unregister_hotkey(const Hotkey& hotkey) = 0;
  virtual bool is_registered(const Hotkey& hotkey) = 0;
  // The hotkeys registered now, in the order they were.
  virtual std::vector<Hotkey> registered() const = 0;
};

}  // namespace vellumo::shell
