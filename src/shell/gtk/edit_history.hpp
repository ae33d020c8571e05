#pragma once
// Undo and redo of typing in the pages' text fields. WebKitGTK keeps the edits of a
// page on an undo stack but binds no key to it: its key bindings are those of GTK 3's
// text view, which has no undo. So Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y reach the page as
// plain keys and, when neither the page nor WebKit takes them, come back to the view
// unhandled; with a text field focused they then run WebKit's own Undo and Redo. A
// page that takes the key (its own undo of a delete) keeps it, and with the focus
// outside a text field the keys undo nothing. Main thread only.
#include <webkit2/webkit2.h>

#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

// Connects the keys to `view`. `world` names the script world the focus is looked at
// from (one the pages' own scripts cannot reach).
SignalConnection connect_edit_history_keys(WebKitWebView* view, const char* world);

// Puts Undo and Redo at the top of a text field's menu, each enabled when WebKit has
// an edit to take back or to do again; other menus are left as they are.
void add_edit_history_items(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit);

}  // namespace vellumo::shell::gtk
