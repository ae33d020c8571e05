#pragma once
// set_hotkey: the manager's settings change the global hotkey that summons the popup.
// The new combination is registered before the current one is let go, so one that
// the desktop refuses (another program holds it) leaves the current one working and
// the settings unchanged. The text is stored exactly as the page sent it, and a
// combination that types a character on an installed keyboard layout raises the
// notice "hotkey-layout".
//
//   situation                      reply                                  what survives
//   text the parser refuses        Invalid hotkey "<text>": <why>         everything
//   no modifier                    Invalid hotkey "<text>": it needs a modifier (Ctrl, Alt, Shift or Super)
//   Shift alone with a typing key  Invalid hotkey "<text>": Shift alone would take a typed character from every program; add Ctrl, Alt or Super
//   settings locked this launch    the settings' locked sentence          everything
//   combination refused            the hotkey service's sentence          old hotkey, file
//   config.json not written        the write's sentence                   new hotkey registered, old file
//
// Threading: main thread (the hotkey service's). Locks: store_lock from the settings'
// load to the notice; the text is checked before it is taken.
#include <expected>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"

namespace vellumo::commands {

std::expected<void, std::string> set_hotkey(const state::AppHandle& app, std::string_view text);

CommandResult set_hotkey_command(const Call& call);

}  // namespace vellumo::commands
