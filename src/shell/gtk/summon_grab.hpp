#pragma once
// Keys typed at once after the summoning hotkey, kept from the window below. The
// hotkey's press arrives under its own passive grab, which X ends as soon as the key
// is let go, while the window manager gives the summoned window the focus only some
// tens of milliseconds later: keys typed in between would go to the window that still
// has the focus. From the press on, the keyboard is held here with an active grab on
// the root window (a grab taken during the passive one replaces it without a gap), every
// key X reports to the root meanwhile is kept in a KeyCatch, and once the window has the
// focus the grab is let go and the keys are put in GDK's queue for that window, ahead
// of every key typed later, which X now sends to the window itself.
//
// The grab never outlives its reason: it ends when the window takes the focus, when it
// is hidden or destroyed (its own signals tell), with this object, and KeyCatch::kLimit
// after the press. Only
// a press that finds the window hidden or without the focus begins one: the press that
// hides a focused window leaves the keyboard alone. Main thread only.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdint>

#include "platform/x11/glib_ptr.hpp"
#include "shell/gtk/owners.hpp"
#include "shell/key_catch.hpp"

namespace vellumo::shell::gtk {

class SummonGrab {
 public:
  explicit SummonGrab(GdkDisplay* display);
  // Lets the keyboard go.
  ~SummonGrab();
  SummonGrab(const SummonGrab&) = delete;
  SummonGrab& operator=(const SummonGrab&) = delete;

  // The hotkey's press at X time `time`, while its passive grab is still active (from
  // the hotkey's event filter): grabs the keyboard for `window` unless that is visible
  // and focused.
  void press(GtkWindow* window, std::uint32_t time);
  // `window` took the focus: the grab ends and the keys caught for it go to it.
  void focused(GtkWindow* window);

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static gboolean on_limit(gpointer self);
  // The window was hidden or is being destroyed: a grab for it ends, its keys dropped.
  static void on_gone(GtkWidget*, gpointer self);
  void let_go(const char* why);
  // Fills `event` as a key event of `window` for the X key event `key`.
  void translate(const XKeyEvent& key, GdkWindow* window, GdkEvent* event) const;

  GdkDisplay* gdk_display_;
  Display* xdisplay_;
  Window root_;
  KeyCatch catch_;
  GtkWindow* window_ = nullptr;  // the window the keys are for, until it hides or goes
  SignalConnection hidden_, destroyed_;
  bool grabbed_ = false;
  platform::x11::GSourcePtr limit_;
};

}  // namespace vellumo::shell::gtk
