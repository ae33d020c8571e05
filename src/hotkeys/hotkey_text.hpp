#pragma once
// The hotkey texts the settings hold ("ctrl+alt+v"): their labels, the hotkey to
// register for one, and the notices a registration raises. Used by the set-up and by
// the command that changes the hotkey.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/hotkey.hpp"
#include "state/app_handle.hpp"

namespace vellumo::hotkeys {

// The pieces of a hotkey text between "+" signs (empty ones kept), each with its
// first character upper-cased: "ctrl+alt+v" gives Ctrl, Alt, V. Joined with "+" it
// is the label the user reads.
std::vector<std::string> hotkey_label(std::string_view text);
std::string hotkey_label_text(std::string_view text);

// The hotkey a text names, or the sentence the user reads:
//   Invalid hotkey "<text>": <the parser's description>
//   Invalid hotkey "<text>": it needs a modifier (Ctrl, Alt, Shift or Super)
//   Invalid hotkey "<text>": Shift alone would take a typed character from every program; add Ctrl, Alt or Super
// (the last for Shift as the only modifier of a letter, digit, punctuation key or Space).
std::expected<shell::Hotkey, std::string> parse_hotkey(std::string_view text);

// The hotkey to register for a text: parse_hotkey's, or the default "ctrl+alt+v"
// when it fails (the sentence is dropped).
shell::Hotkey parse_hotkey_or_default(std::string_view text);

// After a successful registration: raises the notice "hotkey-layout" when the
// combination types a character on one of the installed keyboard layouts.
void hotkey_layout_notice(const state::AppHandle& app, std::string_view text);

// The notice "hotkey-failed" for a registration the service refused.
std::string hotkey_failed_message(std::string_view text, std::string_view error);

}  // namespace vellumo::hotkeys
