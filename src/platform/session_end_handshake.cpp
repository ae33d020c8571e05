#include "platform/session_end_handshake.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace vellumo::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

// now + timeout, saturating instead of overflowing for absurd time-outs.
SteadyTime deadline_after(SteadyTime now, nanoseconds timeout) {
  const auto room = SteadyTime::max() - now;
  if (timeout >= room) return SteadyTime::max();
  return now + std::chrono::duration_cast<SteadyTime::duration>(timeout);
}

// The next wait: the remaining time in whole milliseconds, at most one slice. A
// remainder under a millisecond is waited as one, so the loop never spins.
milliseconds next_wait(SteadyTime deadline, SteadyTime now) {
  const auto remaining = deadline - now;
  if (remaining >= kSessionEndSlice) return kSessionEndSlice;
  return std::max(std::chrono::duration_cast<milliseconds>(remaining), milliseconds(1));
}

template <class Fn>
bool call_or(const Fn& fn, bool on_failure) {
  if (!fn) return on_failure;
  try {
    return fn();
  } catch (...) {
    return on_failure;
  }
}

class GuardRelease {
 public:
  explicit GuardRelease(std::atomic<bool>& guard) : guard_(guard) {}
  ~GuardRelease() { guard_.store(false); }
  GuardRelease(const GuardRelease&) = delete;
  GuardRelease& operator=(const GuardRelease&) = delete;

 private:
  std::atomic<bool>& guard_;
};

}  // namespace

std::atomic<bool>& session_end_guard() {
  static std::atomic<bool> guard{false};
  return guard;
}

SessionEndAnswer handle_session_end(const SessionEndHooks& hooks, const EventPump& pump, Clock& clock,
                                    std::atomic<bool>& guard) {
  if (guard.exchange(true)) return SessionEndAnswer::PassOn;
  GuardRelease release(guard);

  // A failing begin has asked no one: nothing to wait for. A failing done or pump
  // cannot tell us anything more: stop waiting.
  if (!call_or(hooks.begin, false)) return SessionEndAnswer::MayEnd;
  const SteadyTime deadline = deadline_after(clock.now(), hooks.timeout);
  if (call_or(hooks.done, true)) return SessionEndAnswer::MayEnd;
  while (true) {
    const SteadyTime now = clock.now();
    if (now >= deadline) break;
    const milliseconds wait = next_wait(deadline, now);
    bool exit_seen = true;
    if (pump) {
      try {
        exit_seen = pump(wait);
      } catch (...) {
      }
    }
    if (exit_seen) break;
    if (call_or(hooks.done, true)) break;
  }
  return SessionEndAnswer::MayEnd;
}

bool install_session_end_handshake(SessionEnd& session_end, Clock& clock, SessionEndHooks hooks, EventPump pump) {
  // The handler lives as long as the process; the bundle is shared so that the
  // handler stays copyable whatever the desktop does with it.
  auto bundle = std::make_shared<std::pair<SessionEndHooks, EventPump>>(std::move(hooks), std::move(pump));
  return session_end.install([bundle, &clock] { return handle_session_end(bundle->first, bundle->second, clock); });
}

}  // namespace vellumo::platform
