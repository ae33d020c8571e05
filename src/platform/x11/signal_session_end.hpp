#pragma once
// platform::SessionEnd on Linux: SIGTERM and SIGHUP (what the session or a service
// manager sends when the user logs out or the machine shuts down) are delivered as
// the session-end query on the main loop's context. Once the handler has answered,
// `after` ends the process; by default it lets the signal take its default action,
// as the desktop would have without the program's hand-shake.
//
// A signal that arrives while the handler still runs (the main loop is pumped during
// the hand-shake) reaches the handler again, which answers it PassOn.
//
// Threading: install on the main thread; the handler runs on `main_context`.
#include <functional>
#include <vector>

#include "platform/session_end.hpp"
#include "platform/x11/glib_ptr.hpp"

namespace vellumo::platform::x11 {

class SignalSessionEnd final : public SessionEnd {
 public:
  // `after` gets the signal number and the handler's answer; empty: the default end.
  SignalSessionEnd(GMainContext* main_context, std::function<void(int signal, SessionEndAnswer answer)> after);
  ~SignalSessionEnd() override;
  SignalSessionEnd(const SignalSessionEnd&) = delete;
  SignalSessionEnd& operator=(const SignalSessionEnd&) = delete;

  bool install(SessionEndHandler handler) override;

  // Restores the signal's default action and raises it again.
  static void end_by_default_action(int signal);

  // Runs the handler for one arrived signal, then `after` (what the signal watch calls).
  void deliver(int signal);
  struct Watch;

 private:
  GMainContext* main_context_;
  std::function<void(int, SessionEndAnswer)> after_;
  SessionEndHandler handler_;
  std::vector<GSourcePtr> sources_;  // each owns its Watch
};

}  // namespace vellumo::platform::x11
