#pragma once
// The keyboard focus of a window stays in its web view, the window's only widget, and
// the page sees Shift+Tab as a browser reports it.
//
// WebKitGTK names the key X reports for Shift+Tab (ISO_Left_Tab) "Unidentified", so a
// page that handles Tab never sees it, and WebKit's own handling moves the page's
// focus backwards. Past the first or the last focusable element, WebKit hands the focus
// to GTK, which moves it off the view and back without the page's focus coming back:
// the page heard a blur and nothing after it. Here the key reaches the page as Tab with
// Shift held (what browsers report), and a move of GTK's focus out of the view is
// refused and turned into one round the page, to its first element going forwards and
// its last going backwards, as a page in a browser with no other controls goes round.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

// Connects the window's handlers; they end with the connections. Main thread.
std::vector<SignalConnection> keep_focus_in_view(GtkWindow* window, WebKitWebView* view);

}  // namespace vellumo::shell::gtk
