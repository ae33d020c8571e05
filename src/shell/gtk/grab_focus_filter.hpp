#pragma once
// Keyboard grabs are no focus changes. While a keyboard grab is held (the hotkey's
// own passive grab from its press to its release above all, or a menu the page
// opens), X takes the focus from the focused window with a FocusOut of mode
// NotifyGrab and gives it back with NotifyUngrab. GDK counts both as focus changes,
// so the popup would lose the focus, and hide, at every press of its own hotkey. The
// filter drops the grab's FocusOut. A real change made while a grab is held (the
// window manager's window switcher, or the program hiding its window) arrives with
// mode NotifyWhileGrabbed, which GDK ignores; the filter passes those on as plain
// focus changes, so they still count. Both the core and the XInput 2 form are
// handled (GDK uses the latter where the server has it).
#include <gdk/gdk.h>

namespace vellumo::shell::gtk {

// Installs the filter for the display's events while it lives. Main thread.
class GrabFocusFilter {
 public:
  GrabFocusFilter();
  ~GrabFocusFilter();
  GrabFocusFilter(const GrabFocusFilter&) = delete;
  GrabFocusFilter& operator=(const GrabFocusFilter&) = delete;
};

}  // namespace vellumo::shell::gtk
