// Following the foreground window through the window manager: another program's
// window is followed, ours and the desktop's own windows are not, a window that was
// closed cannot be activated, and a window manager slow to answer is waited for.
#include <gtest/gtest.h>
// X11 headers after the test framework: their macros (None, Bool) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <thread>

#include "platform/foreground_follow.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

// Windows this test process makes itself: "our own" windows, and windows with the
// properties other programs set.
class OwnWindows {
 public:
  OwnWindows() : display_(XOpenDisplay(nullptr)) {}
  ~OwnWindows() { XCloseDisplay(display_); }

  // A top-level window; `type` is a _NET_WM_WINDOW_TYPE_* name or empty.
  Window create(const char* instance, const char* cls, const char* type = nullptr, bool map = true) {
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
    if (cls) {
      XClassHint hint{const_cast<char*>(instance), const_cast<char*>(cls)};
      XSetClassHint(display_, w, &hint);
    }
    if (type) {
      const Atom value = XInternAtom(display_, type, False);
      XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&value), 1);
    }
    if (map) XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }

  // Names the window as toolkits do: _NET_WM_NAME in UTF-8 beside WM_NAME.
  void title(Window w, const std::string& utf8, const char* latin1) {
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(display_, w, latin1);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

std::unique_ptr<Desktop> open_desktop() {
  auto desktop = make_desktop({});
  EXPECT_TRUE(desktop.has_value()) << (desktop ? "" : desktop.error());
  return desktop ? std::move(*desktop) : nullptr;
}

TEST(X11Foreground, FollowsAnotherProgramsWindowAndIgnoresOurOwn) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = open_desktop();
  ASSERT_TRUE(desktop);
  Foreground& foreground = desktop->foreground();

  HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
  auto id = client.wait_for("WINDOW ", 10s);
  ASSERT_TRUE(id);
  const WindowId theirs = std::stoul(*id);
  EXPECT_EQ(foreground.window_process_id(theirs), static_cast<ProcessId>(client.pid())) << "from _NET_WM_PID";
  EXPECT_EQ(foreground.window_class(theirs), "VellumoTextClient");
  EXPECT_EQ(foreground.window_title(theirs), "text client") << "from WM_NAME";

  OwnWindows own;
  // No _NET_WM_PID on this one: the X server itself says whose it is.
  const Window ours = own.create("vellumo", "Vellumo");
  EXPECT_EQ(foreground.window_title(ours), std::nullopt);
  own.title(ours, "Grüße — notes", "Gruesse - notes");
  EXPECT_EQ(foreground.window_title(ours), "Grüße — notes") << "_NET_WM_NAME first";
  EXPECT_EQ(foreground.window_process_id(ours), foreground.current_process_id());

  LastForeground last;
  std::vector<WindowId> reported;
  ASSERT_TRUE(foreground.watch_foreground([&](const ForegroundChange& c) { reported.push_back(c.window); }));
  ASSERT_TRUE(last.start_following(foreground));
  GMainContext* context = g_main_context_default();

  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(theirs)}), 0);
  EXPECT_TRUE(pump_until(context, [&] { return last.get() == theirs; }, 5s)) << "the user activated it";

  ASSERT_TRUE(foreground.set_foreground(ours));
  EXPECT_TRUE(pump_until(context, [&] { return !reported.empty() && reported.back() == ours; }, 5s));
  EXPECT_EQ(last.get(), theirs) << "our own window is never the paste target";

  ASSERT_TRUE(foreground.set_foreground(theirs));
  EXPECT_TRUE(pump_until(context, [&] { return !reported.empty() && reported.back() == theirs; }, 5s));
  EXPECT_EQ(last.get(), theirs);
}

struct ClassCase {
  const char* name;
  const char* cls;        // WM_CLASS class, or null for none
  const char* type;       // _NET_WM_WINDOW_TYPE, or null
  std::optional<std::string> expected;
  bool shell;  // the portable follower skips it
};

TEST(X11Foreground, DesktopAndDockWindowsReportShellClassesOthersTheirWmClass) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = open_desktop();
  ASSERT_TRUE(desktop);
  OwnWindows windows;
  const ClassCase cases[] = {
      {"normal", "Gedit", "_NET_WM_WINDOW_TYPE_NORMAL", "Gedit", false},
      {"no type", "Firefox", nullptr, "Firefox", false},
      {"desktop", "Nautilus", "_NET_WM_WINDOW_TYPE_DESKTOP", "Progman", true},
      {"dock", "Xfce4-panel", "_NET_WM_WINDOW_TYPE_DOCK", "Shell_TrayWnd", true},
      {"no class", nullptr, nullptr, std::nullopt, false},
  };
  for (const ClassCase& c : cases) {
    const Window w = windows.create("instance", c.cls, c.type, false);
    const auto cls = desktop->foreground().window_class(w);
    EXPECT_EQ(cls, c.expected) << c.name;
    EXPECT_EQ(cls && is_shell_window_class(*cls), c.shell) << c.name;
  }
}

TEST(X11Foreground, AWindowThatWasClosedCannotBeActivated) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = open_desktop();
  ASSERT_TRUE(desktop);

  HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
  auto id = client.wait_for("WINDOW ", 10s);
  ASSERT_TRUE(id);
  const WindowId window = std::stoul(*id);
  ASSERT_TRUE(desktop->foreground().set_foreground(window));

  // Watch the window go away, then ask for it.
  Display* display = XOpenDisplay(nullptr);
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  client.terminate();
  bool destroyed = false;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!destroyed && std::chrono::steady_clock::now() < deadline) {
    while (!destroyed && XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      destroyed = e.type == DestroyNotify && e.xdestroywindow.window == window;
    }
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    if (!destroyed) poll(&p, 1, remaining_ms(deadline));
  }
  XCloseDisplay(display);
  ASSERT_TRUE(destroyed);

  EXPECT_FALSE(desktop->foreground().set_foreground(window));
  EXPECT_EQ(desktop->foreground().window_process_id(window), 0u);
  EXPECT_EQ(desktop->foreground().window_class(window), std::nullopt);
  EXPECT_FALSE(desktop->foreground().set_foreground(kNoWindow));
}

// A window manager that answers each activation request only after `delay`, as one on
// a machine busy with builds does: it names the window in _NET_ACTIVE_WINDOW then.
class SlowWindowManager {
 public:
  explicit SlowWindowManager(Millis delay) : delay_(delay), display_(XOpenDisplay(nullptr)) {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~SlowWindowManager() {
    stopping_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void run() {
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    while (!stopping_) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == MapRequest) XMapWindow(display_, e.xmaprequest.window);
        if (e.type != ClientMessage || e.xclient.message_type != active) continue;
        std::this_thread::sleep_for(delay_);
        const Window w = e.xclient.window;
        XChangeProperty(display_, DefaultRootWindow(display_), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&w), 1);
        XFlush(display_);
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, 20);
    }
  }

  Millis delay_;
  Display* display_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The activation waits for the window manager's answer: a paste whose target came to
// the front 300 ms after the request was dropped as refused.
TEST(X11Foreground, AWindowManagerSlowToAnswerIsWaitedFor) {
  XvfbSession session(XvfbSession::Options{.window_manager = false});
  if (!session.available()) GTEST_SKIP() << session.why();
  SlowWindowManager wm(300ms);
  auto desktop = open_desktop();
  ASSERT_TRUE(desktop);
  OwnWindows own;
  const Window window = own.create("other", "Other");
  EXPECT_TRUE(desktop->foreground().set_foreground(window));
  EXPECT_EQ(desktop->foreground().foreground_window(), window);
}

}  // namespace
}  // namespace vellumo::platform::x11
