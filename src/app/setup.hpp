#pragma once
// The set-up routine: run once by the window shell on the main thread, after the
// popup window exists (hidden) and before the main loop delivers anything. It takes
// the program from assembled to working, in this order: the log file, the panic
// hook, the manager (unless "--hidden"), the start-up migrations and the save locks
// they decide, the settings, the hotkey, the popup's saved size, the tray icon (with a
// notice where nothing shows it), the foreground following, the updater (only when it
// registers) and the session-end hand-shake. It reads and writes config.json and
// snippets.json without store_lock: no command can arrive yet.
//
// Only a failure to create the tray icon ends the start-up (the error is returned);
// every other problem is logged or raised as a notice and set-up goes on.
#include <chrono>
#include <expected>
#include <span>
#include <string>

#include "state/app_handle.hpp"

namespace vellumo::app {

// How long the session-end hand-shake waits for the manager page's answer.
inline constexpr std::chrono::seconds kSessionEndTimeout{2};

// `args` are the process's command-line arguments, the program path first.
std::expected<void, std::string> setup(const state::AppHandle& app, std::span<const std::string> args);

// The session-end hand-shake's two hooks. begin_session_end clears
// quit_acknowledged, sets session_ending and asks the manager page to flush; true
// when it was asked. quit_was_acknowledged reads quit_acknowledged.
bool begin_session_end(const state::AppHandle& app);
bool quit_was_acknowledged(const state::AppHandle& app);

}  // namespace vellumo::app
