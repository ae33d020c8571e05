#pragma once
// What the global hotkey does.
#include "shell/hotkey.hpp"
#include "state/app_handle.hpp"

namespace vellumo::app {

// Every report of the hotkey service. A press (main thread) toggles the popup; a
// release (the service's watcher thread) only sets the hotkey-released flag.
void hotkey_pressed(const state::AppHandle& app, const shell::Hotkey& hotkey, shell::HotkeyState state);

}  // namespace vellumo::app
