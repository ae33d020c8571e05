#pragma once
// platform::Foreground through the window manager's EWMH properties: the foreground
// window is _NET_ACTIVE_WINDOW on the root window, changes are its property events,
// and a window is brought to the front with a _NET_ACTIVE_WINDOW request to the
// window manager, then checked. A window's process comes from _NET_WM_PID, or from
// the X server itself (XRes) when the window does not say; its class from WM_CLASS,
// except that desktop and dock windows report the shell classes the portable
// follower skips ("Progman", "Shell_TrayWnd").
//
// Threading: queries from any thread (one shared connection behind a lock);
// set_foreground on the caller's own connection; watch callbacks on the main loop's
// context.
#include <X11/Xlib.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foreground.hpp"
#include "platform/x11/glib_ptr.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

inline constexpr std::string_view kDesktopWindowClass = "Progman";
inline constexpr std::string_view kDockWindowClass = "Shell_TrayWnd";

class EwmhForeground final : public Foreground {
 public:
  // `main_context` is where watch callbacks run (null: GLib's global default).
  static std::expected<std::unique_ptr<EwmhForeground>, std::string> create(GMainContext* main_context);
  ~EwmhForeground() override;

  WindowId foreground_window() override;
  ProcessId window_process_id(WindowId window) override;
  ProcessId current_process_id() override;
  std::optional<std::string> window_class(WindowId window) override;
  // _NET_WM_NAME, else WM_NAME converted to UTF-8.
  std::optional<std::string> window_title(WindowId window) override;
  // Asks the window manager to activate the window and waits up to kActivationWait
  // for _NET_ACTIVE_WINDOW to name it. The wait ends as soon as it does, which takes a
  // few milliseconds on a quiet desktop; a machine busy with builds kept the window
  // manager from answering for over 100 ms, and the paste was dropped as refused.
  bool set_foreground(WindowId window) override;
  bool watch_foreground(std::function<void(const ForegroundChange&)> on_change) override;

  static constexpr std::chrono::milliseconds kActivationWait{1000};

 private:
  struct Atoms {
    explicit Atoms(const XConnection& x);
    Atom active_window, wm_pid, wm_name, window_type, type_desktop, type_dock;
  };

  EwmhForeground(XConnection query, GMainContext* main_context);
  static Window active_window(const XConnection& x, const Atoms& atoms);
  friend struct WatchDispatch;
  void on_watch_readable();

  std::mutex mutex_;
  XConnection query_;
  Atoms atoms_;

  GMainContext* main_context_;
  std::mutex watch_mutex_;  // watch_foreground may be called from any thread
  std::optional<XConnection> watch_;
  GSourcePtr watch_source_;  // after watch_: gone before the connection it reads closes
  std::vector<std::function<void(const ForegroundChange&)>> watchers_;
};

}  // namespace vellumo::platform::x11
