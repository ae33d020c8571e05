#include "shell/gtk/tooltip_in_window.hpp"

#include <algorithm>
#include <string_view>

namespace vellumo::shell::gtk {
namespace {

// Between the pointer and a tooltip moved above it.
constexpr int kGapAbovePointer = 8;

constexpr const char* kWatchedKey = "vellumo-tooltip-kept-in-window";

// Moves the tooltip window, at `r` in root coordinates, inside the window it belongs to.
void keep_inside(GtkWidget* tip, GdkWindow* window, const GdkRectangle& r) {
  GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(tip));
  GdkWindow* area = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  if (!area) return;
  gint left = 0, top = 0;
  gdk_window_get_origin(area, &left, &top);
  const int right = left + gdk_window_get_width(area);
  const int bottom = top + gdk_window_get_height(area);
  // The left edge wins over the right for a tooltip wider than the window: its text starts there.
  const int x = std::max(left, std::min(r.x, right - r.width));
  int y = r.y;
  if (y + r.height > bottom) {
    gint pointer_y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    gdk_device_get_position(pointer, nullptr, nullptr, &pointer_y);
    y = std::max(top, pointer_y - kGapAbovePointer - r.height);
  }
  if (x != r.x || y != r.y) gdk_window_move(window, x, y);
}

// GTK has placed the tooltip, not shown it yet. It places it at the size it had for
// the text before, so it is looked at again once it has its new size.
void on_moved_to_rect(GdkWindow* window, gpointer, gpointer placed, gboolean, gboolean, gpointer tip) {
  keep_inside(GTK_WIDGET(tip), window, *static_cast<const GdkRectangle*>(placed));
}

void on_size_allocate(GtkWidget* tip, GdkRectangle* size, gpointer) {
  GdkWindow* window = gtk_widget_get_window(tip);
  if (!window) return;
  GdkRectangle r{0, 0, size->width, size->height};
  gdk_window_get_origin(window, &r.x, &r.y);
  keep_inside(tip, window, r);
}

void on_tooltip_realized(GtkWidget* tip, gpointer) {
  g_signal_connect(gtk_widget_get_window(tip), "moved-to-rect", G_CALLBACK(&on_moved_to_rect), tip);
}

// GTK's tooltip window exists once a tooltip was asked for; it is made again now and
// then. Each one is watched once, for as long as it lives.
void watch_tooltip_windows() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* w = toplevels; w; w = w->next) {
    GObject* window = G_OBJECT(w->data);
    if (std::string_view(G_OBJECT_TYPE_NAME(window)) != "GtkTooltipWindow") continue;
    if (g_object_get_data(window, kWatchedKey)) continue;
    g_object_set_data(window, kWatchedKey, GINT_TO_POINTER(1));
    g_signal_connect(window, "realize", G_CALLBACK(&on_tooltip_realized), nullptr);
    g_signal_connect(window, "size-allocate", G_CALLBACK(&on_size_allocate), nullptr);
    if (gtk_widget_get_realized(GTK_WIDGET(window))) on_tooltip_realized(GTK_WIDGET(window), nullptr);
  }
  g_list_free(toplevels);
}

// Before GTK places the tooltip it asks for.
gboolean on_query_tooltip(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer) {
  watch_tooltip_windows();
  return FALSE;
}

}  // namespace

SignalConnection keep_tooltips_in_window(WebKitWebView* view) {
  return {view, g_signal_connect(view, "query-tooltip", G_CALLBACK(&on_query_tooltip), nullptr)};
}

}  // namespace vellumo::shell::gtk
