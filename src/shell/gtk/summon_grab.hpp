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
// after the press.
//
// A press over the window while it shows and has the focus waits for the window's page
// before it is reported: GTK hands keys to WebKit as X delivers them, and WebKit passes
// them to the page one at a time, so an Escape typed just before the press may not have
// reached the page yet. A mark, a key press no keyboard makes (kMarkKeyval), goes to the
// window behind those keys; the page takes it and says so (mark_reached), and only then
// is the press reported, when the page's own hide, if it asked for one, is done: the
// press then summons the window again. Meanwhile the keyboard is held as for a summon,
// so the keys typed after the press go to that summon, or nowhere when the press hides
// the window. A press typed among the keys caught for a summon waits the same way: once
// the window has the focus, the keys before it are handed over, the mark follows them,
// and the keys after it wait for what the press does. Main thread only.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>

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

  // The key value of the mark; with no key code, the page can name neither the key nor
  // its place on the keyboard.
  static constexpr guint kMarkKeyval = GDK_KEY_VoidSymbol;

  // The hotkey's press at X time `time`, while its passive grab is still active (from
  // the hotkey's event filter): grabs the keyboard for `window`, and calls `report`
  // (which posts the press to the program) at once, or once the page reached the mark
  // when `window` shows and has the focus or keys are being caught for it.
  void press(GtkWindow* window, std::uint32_t time, std::function<void()> report);
  // `window` took the focus: the keys caught for it go to it, and the grab ends, unless
  // a press was typed among them (then the mark follows the keys before that press).
  void focused(GtkWindow* window);
  // The page of `window` took the mark: a press waiting for it is reported.
  void mark_reached(GtkWindow* window);
  // The page of `window` took a key: a press waiting for its mark waits on.
  void page_moved(GtkWindow* window);

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static gboolean on_limit(gpointer self);
  // The window was hidden or is being destroyed: a grab for it ends, its keys dropped.
  static void on_gone(GtkWidget*, gpointer self);
  void let_go(const char* why);
  // (Re)starts the timer that ends the catch at its deadline.
  void start_limit();
  // Reports the first press yet to act.
  void act_on_next_press();
  // Gives a key event made here the keyboard as its device, as X's own have.
  void set_keyboard(GdkEvent* event) const;
  // Puts the mark in GDK's queue for `window`, behind every key already handed to it.
  void send_mark(GdkWindow* window, std::uint32_t time) const;
  // Fills `event` as a key event of `window` for the X key event `key`.
  void translate(const XKeyEvent& key, GdkWindow* window, GdkEvent* event) const;

  GdkDisplay* gdk_display_;
  Display* xdisplay_;
  Window root_;
  KeyCatch catch_;
  GtkWindow* window_ = nullptr;  // the window the keys are for, until it hides or goes
  SignalConnection hidden_, destroyed_;
  bool grabbed_ = false;
  std::deque<std::function<void()>> waiting_;  // the reports of presses yet to act, in order
  platform::x11::GSourcePtr limit_;
};

}  // namespace vellumo::shell::gtk
