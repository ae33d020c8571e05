#pragma once
// The session-end hand-shake. When the session asks whether it may end, the manager
// page may hold an edit it has not saved: `begin` asks it to flush, and the main
// loop keeps running (so the page can answer) until `done` reports the answer or the
// time-out has passed; only then may the session end. The answer is always MayEnd,
// however the wait ended; a query that arrives while one is being handled (through
// the nested pumping) is passed on unhandled.
//
// Wiring (the set-up's last step, when the popup window exists):
//   install_session_end_handshake(desktop.session_end(), desktop.clock(),
//       {.begin = begin_session_end, .done = quit_was_acknowledged, .timeout = 2s},
//       [&shell](std::chrono::milliseconds w) { return shell.pump_events(w); });
//
// Threading: main thread; the hooks run there too.
#include <atomic>
#include <chrono>
#include <functional>

#include "platform/clock.hpp"
#include "platform/session_end.hpp"

namespace vellumo::platform {

struct SessionEndHooks {
  // Starts the hand-shake; true when there is someone to wait for (the manager page
  // was asked to flush).
  std::function<bool()> begin;
  // True once the wait may end (the page acknowledged).
  std::function<bool()> done;
  std::chrono::nanoseconds timeout = std::chrono::seconds(2);
};

// Lets the main loop run for up to `max_wait` (returning early when something
// arrives) and handles what is pending. True when an exit request was seen; the
// request must stay pending so that the main loop still ends afterwards
// (Shell::pump_events has exactly this contract).
using EventPump = std::function<bool(std::chrono::milliseconds max_wait)>;

// The longest single wait: the page's answer is noticed within this much.
inline constexpr std::chrono::milliseconds kSessionEndSlice{50};

// Set while a query is being handled; process-wide.
std::atomic<bool>& session_end_guard();

// Handles one session-end query: sets `guard` (or answers PassOn when it was set
// already), calls `begin`, then, when told to wait, checks `done` once, and pumps in
// slices of at most 50 ms until `done` holds, the time-out passes, or the pump
// reports an exit request. Clears `guard` and answers MayEnd. A hook or pump that
// throws ends the wait (nothing escapes into the desktop).
SessionEndAnswer handle_session_end(const SessionEndHooks& hooks, const EventPump& pump, Clock& clock,
                                    std::atomic<bool>& guard = session_end_guard());

// Installs the hand-shake as the desktop's session-end handler for the rest of the
// process (the set-up calls it last, with begin_session_end, quit_was_acknowledged
// and 2 s). False when the desktop offers no such query; the caller ignores that.
// `clock` must live as long as the process.
bool install_session_end_handshake(SessionEnd& session_end, Clock& clock, SessionEndHooks hooks, EventPump pump);

}  // namespace vellumo::platform
