#pragma once
// Simulated windows of other programs: a table of windows with their process and
// class, a settable foreground window whose changes reach the watchers at once (on
// the calling thread, standing in for the main thread), refusals on demand, and a
// trace of set_foreground calls.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foreground.hpp"

namespace vellumo::platform::sim {

class SimForeground final : public Foreground {
 public:
  static constexpr ProcessId kDefaultOwnProcess = 4242;

  // Foreground
  WindowId foreground_window() override;
  ProcessId window_process_id(WindowId window) override;
  ProcessId current_process_id() override;
  std::optional<std::string> window_class(WindowId window) override;
  std::optional<std::string> window_title(WindowId window) override;
  bool set_foreground(WindowId window) override;
  bool watch_foreground(std::function<void(const ForegroundChange&)> on_change) override;

  // ---- scripting ----
  // A window of some process; an absent or empty class reads as unreadable.
  void add_window(WindowId window, ProcessId process, std::optional<std::string> class_name = std::nullopt);
  // The title a window added before shows; absent reads as none.
  void set_title(WindowId window, std::optional<std::string> title);
  // The window closes: it is unknown from now on (process 0, no class, refused).
  void remove_window(WindowId window);
  void set_own_process_id(ProcessId process);
  // The user or another program brings `window` to the front; the watchers hear a
  // change with `object_id`. Also for windows not in the table.
  void activate(WindowId window, std::int32_t object_id = 0);
  // Delivers a change to the watchers without changing the foreground window.
  void report(const ForegroundChange& change);
  // set_foreground refuses this window (or, with kNoWindow, every window).
  void refuse_set_foreground(WindowId window, bool refuse = true);
  void fail_watch(bool fail);

  // ---- inspection ----
  std::vector<WindowId> set_foreground_calls() const;
  std::size_t watcher_count() const;

 private:
  struct Info {
    ProcessId process = 0;
    std::optional<std::string> class_name;
    std::optional<std::string> title;
  };
  void notify(const ForegroundChange& change);

  mutable std::mutex mutex_;
  std::map<WindowId, Info> windows_;
  WindowId foreground_ = kNoWindow;
  ProcessId own_process_ = kDefaultOwnProcess;
  std::set<WindowId> refused_;
  bool refuse_all_ = false;
  bool fail_watch_ = false;
  std::vector<WindowId> set_calls_;
  std::vector<std::function<void(const ForegroundChange&)>> watchers_;
};

}  // namespace vellumo::platform::sim
