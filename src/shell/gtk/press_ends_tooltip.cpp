#include "shell/gtk/press_ends_tooltip.hpp"

#include <cmath>

#include "shell/gtk/tooltip_in_window.hpp"

namespace vellumo::shell::gtk {
namespace {

// A move shorter than this (a hand resting on the mouse) keeps the tooltip away.
constexpr double kMoveEnds = 3.0;

struct Quiet {
  bool after_press = false;
  double x = 0;
  double y = 0;
};

constexpr const char* kQuietKey = "vellumo-press-quiet";

Quiet* quiet_of(GtkWidget* view) { return static_cast<Quiet*>(g_object_get_data(G_OBJECT(view), kQuietKey)); }

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer) {
  if (Quiet* q = quiet_of(view)) {
    *q = {true, event->x_root, event->y_root};
    gtk_widget_trigger_tooltip_query(view);  // the one shown goes now
  }
  return FALSE;  // the page still gets the press
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer) {
  Quiet* q = quiet_of(view);
  if (q && q->after_press && std::hypot(event->x_root - q->x, event->y_root - q->y) >= kMoveEnds)
    q->after_press = false;
  return FALSE;
}

// Runs before WebKit's own handler, which would show the text it holds.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  Quiet* q = quiet_of(view);
  if (!q || !q->after_press) return FALSE;
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

}  // namespace

std::vector<SignalConnection> end_tooltip_on_press(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kQuietKey, new Quiet{}, [](gpointer q) { delete static_cast<Quiet*>(q); });
  std::vector<SignalConnection> out;
  out.emplace_back(view, g_signal_connect(view, "button-press-event", G_CALLBACK(&on_press), nullptr));
  out.emplace_back(view, g_signal_connect(view, "motion-notify-event", G_CALLBACK(&on_motion), nullptr));
  out.emplace_back(view, g_signal_connect(view, "query-tooltip", G_CALLBACK(&on_query_tooltip), nullptr));
  out.push_back(keep_tooltips_in_window(view));
  return out;
}

}  // namespace vellumo::shell::gtk
