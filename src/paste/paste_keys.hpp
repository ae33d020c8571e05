#pragma once
// The keystroke that pastes into the target window, chosen by the window's class.
// Most windows paste the clipboard with Ctrl+V. A terminal takes Ctrl+V as a key of
// its own (a shell then inserts the next key typed literally), and pastes with
// another keystroke under its default settings: most with Ctrl+Shift+V; xterm and
// urxvt only the primary selection, with Shift+Insert, so that selection is made to
// hold the text too. A window whose class is not known but names a terminal ("term"
// in it) gets Shift+Insert with the text in both selections, which nearly every X
// terminal pastes with and other windows read as a paste of the clipboard.
#include <optional>
#include <span>
#include <string_view>

#include "platform/clipboard.hpp"
#include "platform/keyboard.hpp"

namespace vellumo::paste {

struct PasteKeys {
  std::string_view name;  // "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert", for the log
  // Shift, Alt and Ctrl up first: the user may still hold them from the hotkey or the
  // pick, and the target must see the keystroke alone.
  std::span<const platform::KeyEvent> events;
  platform::Selection selection = platform::Selection::Clipboard;  // where it fetches the text

  friend bool operator==(const PasteKeys& a, const PasteKeys& b) {
    return a.name == b.name && a.selection == b.selection;
  }
};

// Ctrl+V, what every window not known as a terminal gets.
PasteKeys ctrl_v();

// The keystroke for a window of this class (nullopt: the class cannot be read).
PasteKeys paste_keys_for(std::optional<std::string_view> window_class);

}  // namespace vellumo::paste
