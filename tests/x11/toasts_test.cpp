// Notifications through the desktop's notification service, on a private session
// bus with a real notification daemon on the private display.
#include <gtest/gtest.h>
// X11 headers after the test framework: their macros (None, Bool) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gio/gio.h>

#include "platform/x11/notify_toasts.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

// One row of the table test: the text lines handed to notification_body, whether the server reads
// markup, and the exact body expected back.
struct BodyCase {
  std::vector<std::string> lines;
  bool markup;
  std::string body;
};

TEST(X11Toasts, BodiesAreEscapedOnlyForServersThatReadMarkup) {
  // The first two rows share one input, so only the markup flag can account for the differing
  // results. The third shows that lines are joined by a bare newline and the last that no lines
  // give an empty body.
  const BodyCase cases[] = {
      {{"Fix <b> & \"quotes\""}, true, "Fix &lt;b&gt; &amp; &quot;quotes&quot;"},
      {{"Fix <b> & \"quotes\""}, false, "Fix <b> & \"quotes\""},
      {{"one", "two & three"}, true, "one\ntwo &amp; three"},
      {{}, true, ""},
  };
  for (const BodyCase& c : cases) EXPECT_EQ(notification_body(c.lines, c.markup), c.body);
}

// Waits for the notification daemon's popup to be mapped, on a connection of the
// test's own; returns its window.
class PopupWatch {
 public:
  PopupWatch() : display_(XOpenDisplay(nullptr)) {
    // Map and unmap events of the root's children arrive only from this selection on, so the watch
    // has to exist before the popup is requested.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    type_ = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    notification_ = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    // The round trip makes sure the server has handled the selection before the constructor
    // returns.
    XSync(display_, False);
  }
  ~PopupWatch() { XCloseDisplay(display_); }

  // The next notification window mapped (kind MapNotify) or unmapped (UnmapNotify).
  std::optional<Window> next(int kind, Millis timeout) {
    // Fixed once, so unrelated events cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // Xlib's own queue is drained before polling: the property request in is_notification can
      // read events off the socket into it, and poll would not report those.
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        const Window w = e.type == MapNotify ? e.xmap.window : e.type == UnmapNotify ? e.xunmap.window : 0;
        // Events that don't match are dropped, so an unmap passed over while waiting for a map is
        // not found by a later call.
        if (e.type == kind && is_notification(w)) return w;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
    }
  }

  void click(Window window) {
    XWindowAttributes a;
    XGetWindowAttributes(display_, window, &a);
    // The window was reported as a child of the root, so its position is in screen coordinates: x
    // 700 and width 300 put the click at 850. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display_, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  bool is_notification(Window w) {
    if (!w) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found = false;
    // The type is a list of atoms, of which up to eight are read; one match is enough. A window
    // without the property leaves data null and counts as no notification.
    if (XGetWindowProperty(display_, w, type_, 0, 8, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success && data) {
      // Xlib hands back 32-bit items as longs, the size of an Atom, whatever their width on the
      // wire.
      for (unsigned long i = 0; i < count; ++i) found |= reinterpret_cast<Atom*>(data)[i] == notification_;
      XFree(data);
    }
    return found;
  }

  Display* display_;
  Atom type_, notification_;
};

TEST(X11Toasts, AClickOnTheNotificationReachesTheCallbackOnce) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  setenv("NO_AT_BRIDGE", "1", 1);  // the daemon needs no accessibility bus
  // Has to precede g_bus_get_sync and the daemon, which both find the bus through the environment
  // variable set here. Being declared after the session and before the daemon, it also outlives
  // the daemon and ends before the display.
  PrivateBus bus;
  if (!bus.available()) GTEST_SKIP() << "no session bus could be started (dbus-daemon)";
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(connection);
  // The bus ends with the test; that must not end the test process.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  // The watch and signal handlers below run while pump_until iterates this context, on the test's
  // own thread, so they can set plain local flags.
  GMainContext* context = g_main_context_default();

  NotifyToasts toasts("Vellumo");
  ToastDocument document{"<toast/>", "Vellumo 0.3.0 is available", {"Click to <update> & restart"}};
  {
    // This part must run before the daemon starts, while nobody owns the service name.
    SCOPED_TRACE("no notification service on the bus");
    auto shown = toasts.show_toast("app.vellumo.desktop", document, [](auto) {}, {});
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().stage, ToastFailure::Stage::Show);
    EXPECT_FALSE(shown.error().text.empty());
  }

  HelperProcess daemon({"/usr/lib/notification-daemon/notification-daemon"});
  bool owned = false;
  // The handler is also called if the name already has an owner, so a daemon that was quicker than
  // this call is not missed.
  const guint watch = g_bus_watch_name_on_connection(
      connection, "org.freedesktop.Notifications", G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
      &owned, nullptr);
  const bool daemon_up = pump_until(context, [&] { return owned; }, 10s);
  g_bus_unwatch_name(watch);
  if (!daemon_up) {
    g_object_unref(connection);
    GTEST_SKIP() << "no notification daemon could be started (notification-daemon)";
  }

  bool closed = false;
  // Subscribed before the toast is shown, so its closing cannot slip by. The handler keeps a
  // pointer to the local flag and must be unsubscribed before the test returns.
  const guint closed_signal = g_dbus_connection_signal_subscribe(
      connection, nullptr, "org.freedesktop.Notifications", "NotificationClosed", "/org/freedesktop/Notifications",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      &closed, nullptr);

  PopupWatch popups;
  int clicks = 0;
  int dismissals = 0;
  // Counters instead of flags, so that a callback run twice shows up as 2.
  ASSERT_TRUE(toasts.show_toast("app.vellumo.desktop", document, [&](std::optional<std::string> arguments) {
    ++clicks;
    EXPECT_EQ(arguments, std::nullopt);
  }, [&] { ++dismissals; }));
  auto popup = popups.next(MapNotify, 10s);
  ASSERT_TRUE(popup) << "the daemon showed no notification";
  // The daemon may still be placing its popup when it maps it: a click that misses
  // is repeated where the popup now is.
  for (int attempt = 0; attempt < 5 && clicks == 0; ++attempt) {
    popups.click(*popup);
    pump_until(context, [&] { return clicks > 0; }, 2s);
  }
  // Waiting for the close too gives a second click report or a dismissal arriving with it the
  // chance to be counted before the checks below. EXPECT lets the cleanup run even on failure.
  EXPECT_TRUE(pump_until(context, [&] { return clicks > 0 && closed; }, 10s));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dismissals, 0) << "a click is no dismissal";

  g_dbus_connection_signal_unsubscribe(connection, closed_signal);
  // Gives back the reference that g_bus_get_sync returned.
  g_object_unref(connection);
}

}  // namespace
}  // namespace vellumo::platform::x11
