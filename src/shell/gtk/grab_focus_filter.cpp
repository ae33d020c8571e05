/*
 * Edits X events before GDK reads them: one function without state, added with a null window so
 * that it sees events for all windows, drops a focus event, rewrites its mode in place, or lets it
 * through as it is.
 */
#include "shell/gtk/grab_focus_filter.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace vellumo::shell::gtk {
namespace {

GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type == FocusIn || event->type == FocusOut) {
    XFocusChangeEvent& focus = event->xfocus;
    if (event->type == FocusOut && focus.mode == NotifyGrab) return GDK_FILTER_REMOVE;
    if (focus.mode == NotifyWhileGrabbed) focus.mode = NotifyNormal;
    return GDK_FILTER_CONTINUE;
  }
  if (event->type == GenericEvent) {
    XGenericEventCookie& cookie = event->xcookie;
    // The cookie has data only once the event's body has been fetched; without it there is no mode
    // to read, so the event passes.
    if (!cookie.data || (cookie.evtype != XI_FocusIn && cookie.evtype != XI_FocusOut)) return GDK_FILTER_CONTINUE;
    auto* focus = static_cast<XIFocusOutEvent*>(cookie.data);
    if (cookie.evtype == XI_FocusOut && focus->mode == XINotifyGrab) return GDK_FILTER_REMOVE;
    if (focus->mode == XINotifyWhileGrabbed) focus->mode = XINotifyNormal;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

GrabFocusFilter::GrabFocusFilter() { gdk_window_add_filter(nullptr, &filter, nullptr); }

GrabFocusFilter::~GrabFocusFilter() { gdk_window_remove_filter(nullptr, &filter, nullptr); }

}  // namespace vellumo::shell::gtk
