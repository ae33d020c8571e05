#include "shell/gtk/summon_grab.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/log.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";

}  // namespace

SummonGrab::SummonGrab(GdkDisplay* display)
    : gdk_display_(display),
      xdisplay_(gdk_x11_display_get_xdisplay(display)),
      root_(DefaultRootWindow(xdisplay_)) {
  gdk_window_add_filter(nullptr, &SummonGrab::filter, this);
}

SummonGrab::~SummonGrab() {
  gdk_window_remove_filter(nullptr, &SummonGrab::filter, this);
  waiting_.clear();
  if (catch_.catching()) let_go("the shell ends");
}

void SummonGrab::press(GtkWindow* window, std::uint32_t time, std::function<void()> report) {
  if (!window) {
    report();
    return;
  }
  // Typed among the keys caught for a summon: the press acts once those have reached
  // the page.
  if (catch_.keep_press()) {
    waiting_.push_back(std::move(report));
    return;
  }
  const bool showing = gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window);
  gdk_x11_display_error_trap_push(gdk_display_);
  const int result = XGrabKeyboard(xdisplay_, root_, False, GrabModeAsync, GrabModeAsync, time);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_);
  if (result != GrabSuccess) {
    platform::log::warn(kLogTarget, "the keyboard could not be held for the summon (XGrabKeyboard: " +
                                        std::to_string(result) + ")");
    report();
    return;
  }
  XFlush(xdisplay_);
  grabbed_ = true;
  if (window_ != window) {
    window_ = window;
    hidden_ = SignalConnection(window, g_signal_connect(window, "hide", G_CALLBACK(&SummonGrab::on_gone), this));
    destroyed_ = SignalConnection(window, g_signal_connect(window, "destroy", G_CALLBACK(&SummonGrab::on_gone), this));
  }
  const auto now = std::chrono::steady_clock::now();
  if (!showing) {
    catch_.begin(now);
    start_limit();
    report();
    return;
  }
  catch_.begin_behind_page(now);
  start_limit();
  waiting_.push_back(std::move(report));
  send_mark(gtk_widget_get_window(GTK_WIDGET(window)), time);
}

void SummonGrab::mark_reached(GtkWindow* window) {
  if (window != window_ || !catch_.reach_mark(std::chrono::steady_clock::now())) return;
  // The limit now counts from here: the summon the press may make gets its own time.
  start_limit();
  act_on_next_press();
}

void SummonGrab::page_moved(GtkWindow* window) {
  if (window == window_ && catch_.page_moved(std::chrono::steady_clock::now())) start_limit();
}

void SummonGrab::act_on_next_press() {
  if (waiting_.empty()) return;
  auto report = std::move(waiting_.front());
  waiting_.pop_front();
  report();
}

void SummonGrab::start_limit() {
  // Rounded up, and a millisecond more: fired before the deadline, the timer would find
  // the catch not yet expired and end nothing.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(catch_.deadline() - std::chrono::steady_clock::now()) +
                    std::chrono::milliseconds(1);
  limit_.reset(g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(left.count(), 1))));
  g_source_set_callback(limit_.get(), &SummonGrab::on_limit, this, nullptr);
  g_source_attach(limit_.get(), nullptr);
}

void SummonGrab::send_mark(GdkWindow* window, std::uint32_t time) const {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  GdkEventKey& k = event->key;
  k.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  k.send_event = FALSE;
  k.time = time;
  k.keyval = kMarkKeyval;
  k.string = g_strdup("");
  set_keyboard(event);
  gdk_display_put_event(gdk_display_, event);
  gdk_event_free(event);
}

void SummonGrab::focused(GtkWindow* window) {
  if (!catch_.catching() || catch_.awaiting_mark() || window != window_) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const auto keys = catch_.hand_over();
  // Keys X reported to the root before it saw the grab end still arrive through the
  // filter; they follow these, and every later key goes to the window itself.
  if (!catch_.catching()) let_go(nullptr);
  for (const CaughtKey& key : keys) {
    XKeyEvent x{};
    x.type = key.press ? KeyPress : KeyRelease;
    x.keycode = key.code;
    x.state = key.state;
    x.time = key.time;
    GdkEvent* event = gdk_event_new(key.press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    translate(x, gdk_window, event);
    gdk_display_put_event(gdk_display_, event);
    gdk_event_free(event);
  }
  // A press typed among them waits for the page to have handled them.
  if (catch_.awaiting_mark()) {
    send_mark(gdk_window, keys.empty() ? GDK_CURRENT_TIME : keys.back().time);
    catch_.mark_sent(std::chrono::steady_clock::now());
    start_limit();
  }
}

void SummonGrab::on_gone(GtkWidget* widget, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  if (!gtk_widget_in_destruction(widget) && me->catch_.outlasts_hide()) {
    // The page's own hide, asked for by a key typed before a press yet to act: the
    // press may summon the window again. With its mark on the way it acts when the
    // page reaches it; otherwise the keys before it go nowhere and it acts now.
    if (me->catch_.press_acts_on_hide(std::chrono::steady_clock::now())) {
      me->start_limit();
      me->act_on_next_press();
    }
    return;
  }
  if (me->catch_.catching()) {
    const std::size_t dropped = me->catch_.drop();
    me->let_go(nullptr);
    if (dropped > 0) platform::log::warn(kLogTarget, std::to_string(dropped) + " key(s) typed for a summon that ended "
                                                     "before its window had the focus were dropped");
  }
  while (!me->waiting_.empty()) me->act_on_next_press();
  me->window_ = nullptr;
  me->hidden_.disconnect();
  me->destroyed_.disconnect();
}

gboolean SummonGrab::on_limit(gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  if (me->catch_.expired(std::chrono::steady_clock::now())) {
    const bool waited = me->catch_.awaiting_mark();
    const std::size_t dropped = me->catch_.drop();
    me->let_go(waited ? "the page did not take the hotkey's mark in time"
                      : "the summoned window did not take the focus in time");
    if (dropped > 0) platform::log::warn(kLogTarget, std::to_string(dropped) + " key(s) typed meanwhile were dropped");
    while (!me->waiting_.empty()) me->act_on_next_press();
  }
  me->limit_.release();  // GLib drops the source as this returns
  return G_SOURCE_REMOVE;
}

void SummonGrab::let_go(const char* why) {
  if (why) platform::log::warn(kLogTarget, std::string("the keyboard held for a summon was let go: ") + why);
  limit_.reset();
  if (!grabbed_) return;
  grabbed_ = false;
  XUngrabKeyboard(xdisplay_, CurrentTime);
  XFlush(xdisplay_);
}

void SummonGrab::translate(const XKeyEvent& key, GdkWindow* window, GdkEvent* event) const {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_);
  GdkEventKey& k = event->key;
  k.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  k.send_event = FALSE;
  k.time = static_cast<guint32>(key.time);
  k.hardware_keycode = static_cast<guint16>(key.keycode);
  k.group = static_cast<guint8>(gdk_x11_keymap_get_group_for_state(keymap, key.state));
  auto state = static_cast<GdkModifierType>(key.state);
  guint keyval = GDK_KEY_VoidSymbol;
  gdk_keymap_translate_keyboard_state(keymap, key.keycode, state, k.group, &keyval, nullptr, nullptr, nullptr);
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  k.state = state;
  k.keyval = keyval;
  k.is_modifier = gdk_x11_keymap_key_is_modifier(keymap, key.keycode) ? 1 : 0;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c != 0 && !(state & GDK_CONTROL_MASK)) {
    k.string = g_ucs4_to_utf8(&c, 1, nullptr, nullptr, nullptr);
    k.length = k.string ? static_cast<gint>(std::strlen(k.string)) : 0;
  } else {
    k.string = g_strdup("");
    k.length = 0;
  }
  set_keyboard(event);
}

void SummonGrab::set_keyboard(GdkEvent* event) const {
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_)) {
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) {
      gdk_event_set_device(event, keyboard);
      gdk_event_set_source_device(event, keyboard);
    }
  }
}

// Root key events come only from a grab of this program: the hotkey's (its filter,
// installed first, takes those) and this one. While catching they are kept; after the
// catch, those X sent before it saw the grab end go to the window the keys were for.
GdkFilterReturn SummonGrab::filter(GdkXEvent* xevent, GdkEvent* event, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  const auto* x = static_cast<XEvent*>(xevent);
  if (x->type != KeyPress && x->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = x->xkey;
  if (key.window != me->root_) return GDK_FILTER_CONTINUE;
  if (me->catch_.keep(CaughtKey{key.type == KeyPress, key.keycode, key.state, static_cast<std::uint32_t>(key.time)}))
    return GDK_FILTER_REMOVE;
  if (!me->window_ || !gtk_window_is_active(me->window_)) return GDK_FILTER_CONTINUE;
  event->type = key.type == KeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE;
  me->translate(key, gtk_widget_get_window(GTK_WIDGET(me->window_)), event);
  return GDK_FILTER_TRANSLATE;
}

}  // namespace vellumo::shell::gtk
