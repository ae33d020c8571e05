#include "paste/paste_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vellumo::paste {
namespace {

namespace vk = platform::vk;
using platform::KeyEvent;
using platform::Selection;

struct KeysCase {
  std::optional<std::string_view> window_class;
  std::string_view keys;
  Selection selection;
};

// The terminals by the class their windows carry, as each names itself; the case of
// the letters does not matter. A terminal that pastes only the primary selection gets
// the text there.
constexpr KeysCase kKeys[] = {
    {"XTerm", "Shift+Insert", Selection::Primary},
    {"xterm", "Shift+Insert", Selection::Primary},
    {"UXTerm", "Shift+Insert", Selection::Primary},
    {"URxvt", "Shift+Insert", Selection::Primary},
    {"Gnome-terminal", "Ctrl+Shift+V", Selection::Clipboard},
    {"Xfce4-terminal", "Ctrl+Shift+V", Selection::Clipboard},
    {"Lxterminal", "Ctrl+Shift+V", Selection::Clipboard},
    {"Tilix", "Ctrl+Shift+V", Selection::Clipboard},
    {"Terminator", "Ctrl+Shift+V", Selection::Clipboard},
    {"Mate-terminal", "Ctrl+Shift+V", Selection::Clipboard},
    {"Guake", "Ctrl+Shift+V", Selection::Clipboard},
    {"konsole", "Ctrl+Shift+V", Selection::Clipboard},
    {"Alacritty", "Ctrl+Shift+V", Selection::Clipboard},
    {"kitty", "Ctrl+Shift+V", Selection::Clipboard},
    {"org.wezfurlong.wezterm", "Ctrl+Shift+V", Selection::Clipboard},
    {"st-256color", "Ctrl+Shift+V", Selection::Clipboard},
    // Unknown, but named a terminal: the keystroke nearly every X terminal pastes with.
    {"QTerminal", "Shift+Insert", Selection::Primary},
    {"Eterm", "Shift+Insert", Selection::Primary},
    // Every other window.
    {"Gedit", "Ctrl+V", Selection::Clipboard},
    {"firefox-esr", "Ctrl+V", Selection::Clipboard},
    {"VellumoTextClient", "Ctrl+V", Selection::Clipboard},
    {std::nullopt, "Ctrl+V", Selection::Clipboard},
};

TEST(PasteKeys, FollowTheTargetWindowsClass) {
  for (const KeysCase& c : kKeys) {
    const PasteKeys keys = paste_keys_for(c.window_class);
    EXPECT_EQ(keys.name, c.keys) << c.window_class.value_or("(none)");
    EXPECT_EQ(keys.selection, c.selection) << c.window_class.value_or("(none)");
  }
}

// What the keys press, replayed as X would see them: the keys held while the
// keystroke's key goes down, and whether every key is up again at the end.
struct Pressed {
  bool control = false, shift = false, alt = false;
  std::uint16_t key = 0;
  bool control_with_key = false, shift_with_key = false, alt_with_key = false;
  bool all_up_at_end = false;
};

Pressed replay(std::span<const KeyEvent> events) {
  Pressed p;
  for (const KeyEvent& e : events) {
    if (e.virtual_key == vk::kControl) p.control = !e.up;
    else if (e.virtual_key == vk::kShift) p.shift = !e.up;
    else if (e.virtual_key == vk::kAlt) p.alt = !e.up;
    else if (!e.up) {
      p.key = e.virtual_key;
      p.control_with_key = p.control, p.shift_with_key = p.shift, p.alt_with_key = p.alt;
    }
  }
  p.all_up_at_end = !p.control && !p.shift && !p.alt;
  return p;
}

TEST(PasteKeys, EachKeystrokeIsPressedAloneAndLetGo) {
  struct Expected {
    std::string_view name;
    std::uint16_t key;
    bool control, shift;
  };
  constexpr Expected kExpected[] = {
      {"Ctrl+V", vk::kV, true, false},
      {"Ctrl+Shift+V", vk::kV, true, true},
      {"Shift+Insert", vk::kInsert, false, true},
  };
  for (const KeysCase& c : kKeys) {
    const PasteKeys keys = paste_keys_for(c.window_class);
    SCOPED_TRACE(keys.name);
    // Whatever the user still holds from the hotkey is let go first.
    ASSERT_GE(keys.events.size(), 3u);
    EXPECT_EQ(std::vector<KeyEvent>(keys.events.begin(), keys.events.begin() + 3),
              (std::vector<KeyEvent>{{vk::kShift, true}, {vk::kAlt, true}, {vk::kControl, true}}));
    const Pressed p = replay(keys.events);
    for (const Expected& e : kExpected) {
      if (e.name != keys.name) continue;
      EXPECT_EQ(p.key, e.key);
      EXPECT_EQ(p.control_with_key, e.control);
      EXPECT_EQ(p.shift_with_key, e.shift);
    }
    EXPECT_FALSE(p.alt_with_key);
    EXPECT_TRUE(p.all_up_at_end);
    // A terminal never gets a bare Ctrl+V, which a shell takes as "insert the next key".
    if (c.keys != "Ctrl+V") {
      EXPECT_FALSE(p.key == vk::kV && p.control_with_key && !p.shift_with_key);
    }
  }
}

}  // namespace
}  // namespace vellumo::paste
