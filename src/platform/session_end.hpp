#pragma once
// The session asking the program whether it may end (sign-out, shutdown, or on
// Linux also SIGTERM/SIGHUP). The hand-shake itself (flushing the manager, the
// bounded wait, the re-entry guard) is portable code; this only delivers the query.
//
// Threading: the handler runs on the main thread. While it runs, the main loop may
// be pumped (Shell::pump_events), so a second query can arrive inside the first.
#include <functional>

namespace vellumo::platform {

enum class SessionEndAnswer {
  MayEnd,  // handled: the session may end now
  PassOn,  // not handled: the desktop gives its default answer
};

using SessionEndHandler = std::function<SessionEndAnswer()>;

class SessionEnd {
 public:
  virtual ~SessionEnd() = default;
  // Installs the handler for the rest of the process; false when the desktop
  // offers no such query (the program then simply gets ended).
  virtual bool install(SessionEndHandler handler) = 0;
};

}  // namespace vellumo::platform
