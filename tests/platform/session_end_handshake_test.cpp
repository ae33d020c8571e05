#include "platform/session_end_handshake.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "platform/sim/sim_desktop.hpp"

namespace vellumo::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// A main loop on the virtual clock. The page's answer, a second query or an exit
// request are timers; a pump waits until the next one is due or its time is up,
// the way a real loop returns early when a message arrives.
struct SimLoop {
  sim::SimDesktop desk;
  bool manager_open = true;
  bool acknowledged = false;
  bool exit_requested = false;
  bool return_early = true;  // false: every pump sleeps its whole slice
  int begins = 0;
  int done_checks = 0;
  std::vector<milliseconds> pumps;
  std::optional<SessionEndAnswer> second_answer;

  SessionEndHooks hooks(std::chrono::nanoseconds timeout = 2s) {
    return {
        .begin =
            [this] {
              ++begins;
              return manager_open;
            },
        .done =
            [this] {
              ++done_checks;
              return acknowledged;
            },
        .timeout = timeout,
    };
  }
  EventPump pump() {
    return [this](milliseconds max_wait) {
      pumps.push_back(max_wait);
      if (return_early) {
        desk.clock().advance_to_next_timer(max_wait);
      } else {
        desk.clock().advance(max_wait);
      }
      return exit_requested;
    };
  }
  void acknowledge_after(milliseconds delay) {
    desk.clock().after(delay, [this] { acknowledged = true; });
  }
  // Installs the hand-shake, sends one query, and returns how long it took.
  milliseconds query(SessionEndHooks h) {
    EXPECT_TRUE(install_session_end_handshake(desk.session_end(), desk.clock(), std::move(h), pump()));
    const auto start = desk.clock().now();
    EXPECT_EQ(desk.session_end().query_end(), SessionEndAnswer::MayEnd);
    EXPECT_FALSE(session_end_guard().load());
    return std::chrono::duration_cast<milliseconds>(desk.clock().now() - start);
  }
};

TEST(SessionEndHandshake, NoManagerEndsAtOnce) {
  SimLoop loop;
  loop.manager_open = false;
  EXPECT_EQ(loop.query(loop.hooks()), 0ms);
  EXPECT_EQ(loop.begins, 1);
  EXPECT_EQ(loop.done_checks, 0);
  EXPECT_TRUE(loop.pumps.empty());
}

TEST(SessionEndHandshake, AcknowledgedBeforeTheWaitNeedsNoPumping) {
  SimLoop loop;
  loop.acknowledged = true;
  EXPECT_EQ(loop.query(loop.hooks()), 0ms);
  EXPECT_TRUE(loop.pumps.empty());
}

TEST(SessionEndHandshake, AnswerAt300MsEndsTheWaitThen) {
  SimLoop loop;
  loop.acknowledge_after(300ms);
  EXPECT_EQ(loop.query(loop.hooks()), 300ms);
  EXPECT_EQ(loop.pumps, std::vector<milliseconds>(6, 50ms));  // the sixth returns with the answer
}

TEST(SessionEndHandshake, AnswerIsNoticedWithinOneSlice) {
  SimLoop loop;
  loop.return_early = false;
  loop.acknowledge_after(310ms);
  EXPECT_EQ(loop.query(loop.hooks()), 350ms);
}

TEST(SessionEndHandshake, NoAnswerEndsAfterTheTimeOut) {
  SimLoop loop;
  loop.return_early = false;
  EXPECT_EQ(loop.query(loop.hooks()), 2000ms);
  EXPECT_EQ(loop.pumps, std::vector<milliseconds>(40, 50ms));
}

TEST(SessionEndHandshake, LastSliceIsCutToTheRemainingTime) {
  SimLoop loop;
  loop.return_early = false;
  EXPECT_EQ(loop.query(loop.hooks(120ms)), 120ms);
  EXPECT_EQ(loop.pumps, (std::vector<milliseconds>{50ms, 50ms, 20ms}));

  // A remainder under a millisecond is still waited, never spun on.
  SimLoop fine;
  fine.return_early = false;
  EXPECT_EQ(fine.query(fine.hooks(1500us)), 2ms);
  EXPECT_EQ(fine.pumps, (std::vector<milliseconds>{1ms, 1ms}));
}

TEST(SessionEndHandshake, SecondQueryDuringTheWaitIsPassedOn) {
  SimLoop loop;
  loop.desk.clock().after(100ms, [&] { loop.second_answer = loop.desk.session_end().query_end(); });
  loop.acknowledge_after(300ms);
  EXPECT_EQ(loop.query(loop.hooks()), 300ms);
  EXPECT_EQ(loop.second_answer, SessionEndAnswer::PassOn);
  EXPECT_EQ(loop.begins, 1);
}

TEST(SessionEndHandshake, ExitRequestEndsTheWaitAtOnce) {
  SimLoop loop;
  loop.desk.clock().after(150ms, [&] { loop.exit_requested = true; });
  EXPECT_EQ(loop.query(loop.hooks()), 150ms);
  // The loop that saw the request is not asked anything more; the request itself
  // stays with the main loop (the pump's contract), which ends after the answer.
  EXPECT_EQ(loop.pumps.size(), 3u);
  EXPECT_EQ(loop.done_checks, 3);  // once before the wait, after the first two pumps
  EXPECT_TRUE(loop.exit_requested);
}

TEST(SessionEndHandshake, FailingHooksNeitherEscapeNorLeaveTheGuardSet) {
  SimLoop loop;
  SessionEndHooks throwing_begin = loop.hooks();
  throwing_begin.begin = []() -> bool { throw std::runtime_error("x"); };
  EXPECT_EQ(loop.query(throwing_begin), 0ms);

  SimLoop other;
  SessionEndHooks throwing_done = other.hooks();
  int calls = 0;
  throwing_done.done = [&]() -> bool {
    if (++calls == 2) throw std::runtime_error("x");
    return false;
  };
  EXPECT_EQ(other.query(throwing_done), 50ms);
}

TEST(SessionEndHandshake, GuardIsPerQueryAndProcessWideByDefault) {
  std::atomic<bool> guard{true};
  SimLoop loop;
  EXPECT_EQ(handle_session_end(loop.hooks(), loop.pump(), loop.desk.clock(), guard), SessionEndAnswer::PassOn);
  EXPECT_EQ(loop.begins, 0);
  EXPECT_TRUE(guard.load());  // someone else's hand-shake still runs
}

TEST(SessionEndHandshake, InstallFailureIsReported) {
  SimLoop loop;
  loop.desk.session_end().fail_install(true);
  EXPECT_FALSE(install_session_end_handshake(loop.desk.session_end(), loop.desk.clock(), loop.hooks(), loop.pump()));
}

}  // namespace
}  // namespace vellumo::platform
