/*
 * Handlers on the window run ahead of GTK's own: one renames the Tab key in the event, the other
 * answers a focus move by running a script in the page.
 */
#include "shell/gtk/view_focus.hpp"

#include <string>

namespace vellumo::shell::gtk {
namespace {

// Focuses the page's first (or last) element that Tab reaches; the page itself when
// it has none.
std::string round_script(bool backwards) {
  // Elements with tabindex -1 or no rendered box drop out. With an empty list both all[0] and
  // all[-1] are undefined, so the window.focus() branch runs.
  return std::string("(() => { const all = [...document.querySelectorAll("
                     "'a[href], button, input, select, textarea, [tabindex], [contenteditable]')]"
                     ".filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);"
                     " const el = all[") +
         (backwards ? "all.length - 1" : "0") + "]; if (el) el.focus(); else window.focus(); })()";
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  // Changed in place, so GTK's default handler passes on this same event, its Shift state
  // untouched.
  if (event->keyval == GDK_KEY_ISO_Left_Tab) event->keyval = GDK_KEY_Tab;
  return FALSE;  // on to the view
}

gboolean on_focus(GtkWidget*, GtkDirectionType direction, gpointer view) {
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) return FALSE;
  if (!gtk_widget_has_focus(GTK_WIDGET(view))) return FALSE;  // coming into the view: GTK's own way
  const std::string script = round_script(direction == GTK_DIR_TAB_BACKWARD);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  // Ends the emission, so GTK's default focus move never runs.
  return TRUE;
}

}  // namespace

std::vector<SignalConnection> keep_focus_in_view(GtkWindow* window, WebKitWebView* view) {
  std::vector<SignalConnection> connections;
  connections.emplace_back(window, g_signal_connect(window, "key-press-event", G_CALLBACK(&on_key), nullptr));
  // The release is renamed too, so the page's keyup matches its keydown.
  connections.emplace_back(window, g_signal_connect(window, "key-release-event", G_CALLBACK(&on_key), nullptr));
  // The view goes in as a bare pointer with no reference taken, so it must outlive this
  // connection.
  connections.emplace_back(window, g_signal_connect(window, "focus", G_CALLBACK(&on_focus), view));
  return connections;
}

}  // namespace vellumo::shell::gtk
