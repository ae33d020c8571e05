#pragma once
// A web view's tooltips stay inside its window.
//
// GTK centres a tooltip under the pointer and keeps it only on the monitor: over the
// manager's sidebar, at the window's left edge, the pack header's "right-click or ⋯
// for actions" reached past the window, cut off at its edge when the window stood at
// the screen's or beside another. GTK's one tooltip window is moved back inside the
// window it belongs to as GTK places it, before it is shown; one that would pass the
// window's bottom goes above the pointer instead.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

// Connects the view's handler; it ends with the connection. Main thread.
SignalConnection keep_tooltips_in_window(WebKitWebView* view);

}  // namespace vellumo::shell::gtk
