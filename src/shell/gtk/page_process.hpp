#pragma once
// How much the popup page's web process has run. WebKit starts its web processes as
// children of this process; the page's process's main thread runs its scripts, style and
// layout, and its run time tells a page that is slow (a machine busy with builds gives it
// a share of a core) from one that does not run at all (stopped, or blocked on something
// that never comes): the first gains run time, the second none.
//
// WebKit does not say which of its web processes is a view's. The page's is the one
// running when the page loads that is no other page's: the first the program starts,
// and after the page's process ended, the one that was not running then (the manager's
// was). While that is not one process alone, the page's is unknown, and its run time
// too.
//
// Threading: one thread at a time (the hotkey line's, under its lock).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vellumo::shell::gtk {

class PageProcess {
 public:
  // The web process's main thread's run time so far, in nanoseconds; nullopt when the
  // page's process is not known (it ended, is not started yet, or is not told apart).
  std::optional<std::uint64_t> run_time();
  // The page's process ended: the web processes running now are other pages'.
  void ended();
  // The page's process, found anew once it has ended; 0 while unknown.
  pid_t find();

 private:
  pid_t pid_ = 0;
  std::vector<pid_t> others_;
};

}  // namespace vellumo::shell::gtk
