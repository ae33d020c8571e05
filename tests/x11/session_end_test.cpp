// The end of the session on Linux: SIGTERM and SIGHUP reach the session-end
// handler on the main loop, also while a hand-shake is already pumping that loop.
#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>

#include <thread>

#include "platform/clock.hpp"
#include "platform/session_end_handshake.hpp"
#include "platform/x11/signal_session_end.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

// One call of the end callback. The defaulted equality lets whole vectors be compared, so the
// checks cover the number and order of calls too.
struct Ended {
  int signal;
  SessionEndAnswer answer;
  friend bool operator==(const Ended&, const Ended&) = default;
};

TEST(X11SessionEnd, SigtermAndSighupAskTheHandlerOnTheMainLoopThenEndTheSession) {
  GMainContext* context = g_main_context_default();
  std::vector<Ended> ended;
  // This callback stands in for the default end, so the test process outlives the real signals it
  // sends itself.
  SignalSessionEnd session_end(context, [&](int s, SessionEndAnswer a) { ended.push_back({s, a}); });
  const auto main_thread = std::this_thread::get_id();
  int queries = 0;
  ASSERT_TRUE(session_end.install([&] {
    ++queries;
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    return SessionEndAnswer::MayEnd;
  }));

  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // Emptied each round so the wait below ends on this signal's entry, not the last one's;
    // `queries` runs on and reaches 2.
    ended.clear();
    ASSERT_EQ(kill(getpid(), sig), 0);
    ASSERT_TRUE(pump_until(context, [&] { return !ended.empty(); }, 5s));
    EXPECT_EQ(ended, (std::vector<Ended>{{sig, SessionEndAnswer::MayEnd}}));
  }
  EXPECT_EQ(queries, 2);
}

TEST(X11SessionEnd, ASignalDuringTheHandShakeIsPassedOnWhileTheFirstGoesOn) {
  GMainContext* context = g_main_context_default();
  std::vector<Ended> ended;
  SignalSessionEnd session_end(context, [&](int s, SessionEndAnswer a) { ended.push_back({s, a}); });
  bool second_seen = false;
  SessionEndHooks hooks{
      .begin = [] { return kill(getpid(), SIGHUP) == 0; },  // the second query arrives while we wait
      .done = [&] { return second_seen; },
      .timeout = std::chrono::seconds(5),
  };
  // Runs the same context from inside the first query, which is how SIGHUP gets dispatched before
  // SIGTERM's query has returned.
  auto pump = [&](std::chrono::milliseconds wait) {
    pump_until(context, [&] { return !ended.empty(); }, wait);
    second_seen = !ended.empty();
    return false;
  };
  ASSERT_TRUE(install_session_end_handshake(session_end, system_clock(), hooks, pump));

  // SIGTERM's query runs `begin`, which raises SIGHUP; the nested pump records that as PassOn and
  // `done` turns true. Only then does SIGTERM end, so it comes second.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(pump_until(context, [&] { return ended.size() == 2; }, 10s));
  EXPECT_EQ(ended, (std::vector<Ended>{{SIGHUP, SessionEndAnswer::PassOn}, {SIGTERM, SessionEndAnswer::MayEnd}}));
}

TEST(X11SessionEnd, WithoutAnOrderlyEndTheSignalEndsTheProcessAfterTheHandler) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    HelperProcess probe({VELLUMO_X11_SESSION_END_PROBE});
    // READY is printed after the install; a signal sent sooner could kill the probe without the
    // handler being asked.
    ASSERT_TRUE(probe.wait_for("READY", 10s));
    ASSERT_EQ(kill(probe.pid(), sig), 0);
    EXPECT_TRUE(probe.wait_for("ASKED", 10s));
    const auto status = probe.wait_status(10s);
    ASSERT_TRUE(status);
    // Death by the signal itself is required: a probe that returned 0 or 2 from main would fail
    // here.
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
  }
}

}  // namespace
}  // namespace vellumo::platform::x11
