#pragma once
// A press in a web view ends the tooltip of what was pressed, until the pointer moves.
//
// WebKitGTK takes a tooltip's text from the page at each pointer move, in a message
// from the web process, and GTK shows it once the pointer has rested. A right-click
// right after a move opens the page's menu at the pointer, and the text of the move
// before it (the pack header's "right-click or ⋯ for actions") may arrive after the
// press: GTK then drew it over the menu's first items until the pointer moved again,
// although the page had taken the title off meanwhile. From a press to the next real
// move no tooltip is shown, as desktop toolkits do after a click.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

// Connects the view's handlers, with those that keep its tooltips inside its window
// (tooltip_in_window.hpp); they end with the connections. Main thread.
std::vector<SignalConnection> end_tooltip_on_press(WebKitWebView* view);

}  // namespace vellumo::shell::gtk
