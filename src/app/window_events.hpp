#pragma once
// The window-event handler of both windows. No window is ever closed by the user:
// a close request hides it (the popup saves its size first; a hidden manager is
// let go 300 s later). The popup hides when it loses the focus, unless it is kept
// open or the user is dragging or resizing it. When the manager window is
// destroyed, the notices queued for it go with it.
//
// Threading: main thread. store_lock is taken here for the popup size and always
// released before a window operation is issued.
#include "shell/window_event.hpp"
#include "state/app_handle.hpp"

namespace vellumo::app {

void on_window_event(const state::AppHandle& app, shell::WindowEvent& event);

}  // namespace vellumo::app
