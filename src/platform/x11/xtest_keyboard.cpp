#include "platform/x11/xtest_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {
namespace {

struct XkbDescDeleter {
  void operator()(XkbDescPtr desc) const {
    if (desc) XkbFreeKeyboard(desc, 0, True);
  }
};
using XkbDesc = std::unique_ptr<XkbDescRec, XkbDescDeleter>;

// The layout as it is now: the keyboard description with key names, and the group
// in effect.
struct ActiveLayout {
  XkbDesc desc;
  int group = 0;
};

ActiveLayout read_layout(Display* display) {
  ActiveLayout layout;
  layout.desc.reset(XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
  if (!layout.desc) {
    log_x_failure("XkbGetMap", "no keyboard description");
    return layout;
  }
  if (XkbGetNames(display, XkbKeyNamesMask, layout.desc.get()) != Success) log_x_failure("XkbGetNames", "no key names");
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) layout.group = state.group;
  return layout;
}

// The key that types `keysym` without modifiers in `group`, or 0.
KeyCode key_typing(const ActiveLayout& layout, KeySym keysym, int group) {
  XkbDescPtr desc = layout.desc.get();
  if (!desc || keysym == NoSymbol) return 0;
  for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
    const int groups = XkbKeyNumGroups(desc, code);
    if (groups <= 0) continue;
    // A key with fewer groups than the one asked for wraps around, as the server does.
    if (XkbKeySymEntry(desc, code, 0, group % groups) == keysym) return static_cast<KeyCode>(code);
  }
  return 0;
}

KeyCode key_named(const ActiveLayout& layout, std::string_view name) {
  XkbDescPtr desc = layout.desc.get();
  if (!desc || !desc->names || !desc->names->keys || name.empty()) return 0;
  for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
    const char* key = desc->names->keys[code].name;
    if (std::string_view(key, strnlen(key, XkbKeyNameLength)) == name) return static_cast<KeyCode>(code);
  }
  return 0;
}

// The key codes one event presses or releases. Releasing a modifier releases both
// of its keys, so a right-hand Ctrl or Shift still held from the hotkey does not
// turn the paste into another combination.
std::vector<KeyCode> key_codes(Display* display, const ActiveLayout& layout, const KeyEvent& event) {
  auto code = [&](KeySym keysym) { return XKeysymToKeycode(display, keysym); };
  auto modifier = [&](KeySym left, KeySym right) {
    std::vector<KeyCode> codes;
    if (KeyCode l = code(left)) codes.push_back(l);
    if (event.up)
      if (KeyCode r = code(right); r && (codes.empty() || r != codes.front())) codes.push_back(r);
    return codes;
  };
  const std::uint16_t vk = event.virtual_key;
  switch (vk) {
    case vk::kShift: return modifier(XK_Shift_L, XK_Shift_R);
    case vk::kControl: return modifier(XK_Control_L, XK_Control_R);
    case vk::kAlt: return modifier(XK_Alt_L, XK_Alt_R);
    case vk::kEnter:
      if (KeyCode c = code(XK_Return)) return {c};
      return {};
    case vk::kInsert:
      if (KeyCode c = code(XK_Insert)) return {c};
      return {};
    default: break;
  }
  const bool letter = vk >= 'A' && vk <= 'Z';
  const bool digit = vk >= '0' && vk <= '9';
  if (!letter && !digit) return {};
  const KeySym keysym = letter ? XK_a + (vk - 'A') : XK_0 + (vk - '0');
  if (KeyCode c = key_typing(layout, keysym, layout.group)) return {c};
  // The current group has no such key (a Cyrillic or Greek layout): toolkits then
  // match the key that types the letter in another group, and failing that the
  // key at the letter's US position is the one meant.
  for (int group = 0; group < XkbNumKbdGroups; ++group)
    if (KeyCode c = key_typing(layout, keysym, group)) return {c};
  if (KeyCode c = key_named(layout, us_key_name(vk))) return {c};
  return {};
}

std::mutex& batch_mutex() {
  static std::mutex m;
  return m;
}

// Under batch_mutex(): set_keyboard_hold takes it too, so a hold is never let go of
// while a batch goes through it.
KeyboardHold* keyboard_hold = nullptr;

}  // namespace

std::string_view us_key_name(std::uint16_t virtual_key) {
  static constexpr std::array<std::string_view, 26> kLetters = {
      "AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08", "AC07", "AC08", "AC09", "AB07",
      "AB06", "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
  static constexpr std::array<std::string_view, 10> kDigits = {"AE10", "AE01", "AE02", "AE03", "AE04",
                                                              "AE05", "AE06", "AE07", "AE08", "AE09"};
  if (virtual_key >= 'A' && virtual_key <= 'Z') return kLetters[virtual_key - 'A'];
  if (virtual_key >= '0' && virtual_key <= '9') return kDigits[virtual_key - '0'];
  return {};
}

void set_keyboard_hold(KeyboardHold* hold) {
  std::lock_guard batch(batch_mutex());
  keyboard_hold = hold;
}

std::size_t XTestKeyboard::send_keys(std::span<const KeyEvent> events) {
  std::lock_guard batch(batch_mutex());
  auto x = XConnection::open();
  if (!x) return 0;
  Display* display = x->get();
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    log_x_failure("XTestQueryExtension", "the X server has no XTEST extension");
    return 0;
  }
  const ActiveLayout layout = read_layout(display);
  std::vector<std::vector<KeyCode>> keys;
  for (const KeyEvent& event : events) {
    std::vector<KeyCode> codes = key_codes(display, layout, event);
    if (codes.empty()) {
      log_x_failure("XKeysymToKeycode", "no key for virtual key " + std::to_string(event.virtual_key));
      break;
    }
    keys.push_back(std::move(codes));
  }

  std::size_t inserted = 0;
  // Key codes are the server's, good on any connection to it.
  const auto type = [&](Display* through) {
    Display* on = through ? through : display;
    // The serial of each event's last request tells, after one round trip, how many
    // events the server took before the first one it refused.
    std::vector<unsigned long> last_serial;
    XErrorTrap trap(on);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      for (KeyCode code : keys[i]) XTestFakeKeyEvent(on, code, events[i].up ? False : True, CurrentTime);
      last_serial.push_back(NextRequest(on) - 1);
    }
    inserted = last_serial.size();
    if (auto error = trap.check()) {
      log_x_failure("XTestFakeKeyEvent", *error);
      inserted = 0;
      while (inserted < last_serial.size() && last_serial[inserted] < *trap.failed_serial()) ++inserted;
    }
  };
  if (keyboard_hold)
    keyboard_hold->let_through(type);
  else
    type(nullptr);
  return inserted;
}

}  // namespace vellumo::platform::x11
