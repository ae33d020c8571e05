/*
 * Turns two termination signals into calls on a GLib main context, where ordinary code may run,
 * unlike in a real signal handler. Each attached source carries a Watch that leads its callback
 * back to deliver, which asks the stored handler and then ends the process or leaves that to
 * `after_`.
 */
#include "platform/x11/signal_session_end.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include "platform/log.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

struct SignalSessionEnd::Watch {
  SignalSessionEnd* owner;
  int signal;
};

namespace {

gboolean on_signal(gpointer data) {
  auto* watch = static_cast<SignalSessionEnd::Watch*>(data);
  watch->owner->deliver(watch->signal);
  // Keeps the source attached, so a repeat of the signal is delivered too.
  return G_SOURCE_CONTINUE;
}

// GLib calls this when it lets go of the source's callback data.
void free_watch(gpointer data) { delete static_cast<SignalSessionEnd::Watch*>(data); }

}  // namespace

SignalSessionEnd::SignalSessionEnd(GMainContext* main_context,
                                   std::function<void(int signal, SessionEndAnswer answer)> after)
    : main_context_(main_context), after_(std::move(after)) {}

SignalSessionEnd::~SignalSessionEnd() = default;

void SignalSessionEnd::end_by_default_action(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

bool SignalSessionEnd::install(SessionEndHandler handler) {
  if (!handler) return false;
  handler_ = std::move(handler);
  // A second install only replaces the handler; attaching more sources would deliver one signal
  // twice.
  if (!sources_.empty()) return true;
  for (int sig : {SIGTERM, SIGHUP}) {
    GSourcePtr source(g_unix_signal_source_new(sig));
    if (!source) {
      log::warn(kLogTarget, "couldn't watch signal " + std::to_string(sig) + " for the end of the session");
      continue;
    }
    // The hand-shake pumps the main loop; a second signal must reach the handler
    // then, not wait for the first to finish.
    g_source_set_can_recurse(source.get(), TRUE);
    g_source_set_callback(source.get(), &on_signal, new Watch{this, sig}, &free_watch);
    g_source_attach(source.get(), main_context_);
    sources_.push_back(std::move(source));
  }
  // One watched signal is enough for success.
  return !sources_.empty();
}

void SignalSessionEnd::deliver(int signal) {
  // PassOn also stands when the handler throws: the exception must not travel through GLib's C
  // frames, and the end still has to follow.
  SessionEndAnswer answer = SessionEndAnswer::PassOn;
  try {
    if (handler_) answer = handler_();
  } catch (...) {
  }
  if (after_) {
    after_(signal, answer);
  } else {
    end_by_default_action(signal);
  }
}

}  // namespace vellumo::platform::x11
