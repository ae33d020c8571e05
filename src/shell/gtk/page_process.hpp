#pragma once
// How much the pages' web process has run. WebKit starts it as a child of this process;
// its main thread runs the pages' scripts, style and layout, and its run time tells a
// page that is slow (a machine busy with builds gives it a share of a core) from one
// that does not run at all (stopped, or blocked on something that never comes): the
// first gains run time, the second none.
//
// Threading: one thread at a time (the hotkey line's, under its lock).
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace vellumo::shell::gtk {

class PageProcess {
 public:
  // The web process's main thread's run time so far, in nanoseconds; nullopt when this
  // process has no web process (it ended, or is not started yet).
  std::optional<std::uint64_t> run_time();

 private:
  // The web process among this process's children, found anew once it has ended.
  pid_t find();

  pid_t pid_ = 0;
};

}  // namespace vellumo::shell::gtk
