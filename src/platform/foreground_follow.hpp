#pragma once
// The last window of another application that came to the foreground. A kept-open
// popup stays in front while the user clicks back into other programs, so a paste
// from it goes to this window rather than to the one it was summoned over.
// Windows of this process and of the desktop shell (desktop, panels, task
// switchers) never replace it; it is never cleared, only replaced.
//
// Threading: follow() and the watch callback run on the main thread; get() is safe
// from any thread (a relaxed atomic: one machine word, no ordering needed).
//
// The program keeps one record in its application state: written by the foreground
// watch, the set-up and every summon of the popup (toggle_popup calls follow() with
// the foreground window it read); read by the paste engine while the popup is kept
// open.
#include <atomic>
#include <memory>
#include <string_view>

#include "platform/foreground.hpp"
#include "platform/window_id.hpp"

namespace vellumo::platform {

// True exactly for the shell window classes, compared whole and case-sensitively:
// "Progman", "WorkerW", "Shell_TrayWnd", "TaskSwitcherWnd", "ForegroundStaging",
// "MultitaskingViewFrame", "Shell_SecondaryTrayWnd", "XamlExplorerHostIslandWindow".
bool is_shell_window_class(std::string_view class_name);

class LastForeground {
 public:
  // The recorded window, kNoWindow until a foreign window came to the front.
  WindowId get() const { return window_->load(std::memory_order_relaxed); }

  // Records the window unless it is kNoWindow, belongs to this process, or has a
  // shell window class. A window whose class cannot be read is recorded.
  void follow(Foreground& foreground, WindowId window) { follow_into(*window_, foreground, window); }

  // The desktop's foreground-change report: only changes about the window itself
  // (object id 0) are followed.
  void on_foreground_event(Foreground& foreground, const ForegroundChange& change) {
    on_change_into(*window_, foreground, change);
  }

  // Seeds the record with the current foreground window, then asks the desktop to
  // report every change for the rest of the process. When the desktop cannot, logs
  // "couldn't follow the foreground window; a kept-open popup pastes where it was
  // summoned" (warn, target "vellumo_lib") and returns false; the record then still
  // moves at every summon of the popup. `foreground` must outlive the process's
  // event loop (it is the desktop's own). The record itself may go first: the
  // watch, which cannot be stopped, keeps the word it writes to.
  bool start_following(Foreground& foreground);

 private:
  using Cell = std::atomic<WindowId>;
  static void follow_into(Cell& cell, Foreground& foreground, WindowId window);
  static void on_change_into(Cell& cell, Foreground& foreground, const ForegroundChange& change);

  std::shared_ptr<Cell> window_ = std::make_shared<Cell>(kNoWindow);
};

}  // namespace vellumo::platform
