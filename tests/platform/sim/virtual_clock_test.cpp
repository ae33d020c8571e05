#include "platform/sim/virtual_clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumo::platform::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(VirtualClock, SleepsAreRecordedAndMoveBothClocks) {
  VirtualClock clock;
  const auto start = clock.now();
  const auto wall = clock.wall_now();
  clock.sleep_for(80ms);
  clock.sleep_for(-5ms);  // recorded as asked, moves nothing
  clock.advance(20ms);    // not a wait of the program
  EXPECT_THAT(clock.waits(), ElementsAre(80ms, -5ms));
  EXPECT_EQ(clock.total_waited(), 80ms);
  EXPECT_EQ(clock.now() - start, 100ms);
  EXPECT_EQ(clock.wall_now() - wall, 100ms);
}

TEST(VirtualClock, WallTimeCanGoBackWhileSteadyTimeDoesNot) {
  VirtualClock clock;
  const auto steady = clock.now();
  const auto earlier = clock.wall_now() - std::chrono::hours(48);
  clock.set_wall(earlier);
  clock.sleep_for(1s);
  EXPECT_EQ(clock.wall_now(), earlier + 1s);
  EXPECT_EQ(clock.now(), steady + 1s);
}

// Timers run in due order (ties in the order added), each seeing its own moment,
// and a timer added by a timer still runs when it falls inside the same sleep.
TEST(VirtualClock, TimersRunInDueOrderDuringASleep) {
  VirtualClock clock;
  const auto t0 = clock.now();
  std::vector<std::string> log;
  auto stamp = [&](std::string name) {
    return [&, name] { log.push_back(name + "@" + std::to_string((clock.now() - t0) / 1ms)); };
  };
  clock.after(300ms, stamp("c"));
  clock.after(100ms, stamp("a"));
  clock.after(100ms, [&] {
    stamp("b")();
    clock.after(50ms, stamp("nested"));
  });
  clock.after(5s, stamp("late"));

  clock.sleep_for(1s);

  EXPECT_THAT(log, ElementsAre("a@100", "b@100", "nested@150", "c@300"));
  EXPECT_EQ(clock.now() - t0, 1s);
  EXPECT_EQ(clock.pending_timers(), 1u);
  EXPECT_THAT(clock.waits(), ElementsAre(1s));  // the timers' own moves are not waits
}

TEST(VirtualClock, TimerThatSleepsPushesTimeOnWithoutGoingBack) {
  VirtualClock clock;
  const auto t0 = clock.now();
  clock.after(10ms, [&] { clock.sleep_for(500ms); });
  clock.sleep_for(100ms);
  EXPECT_EQ(clock.now() - t0, 510ms);
  EXPECT_THAT(clock.waits(), ElementsAre(100ms, 500ms));
}

TEST(VirtualClock, AdvanceToNextTimerStopsAtTheTimerOrTheLimit) {
  VirtualClock clock;
  bool fired = false;
  clock.after(30ms, [&] { fired = true; });
  EXPECT_EQ(clock.advance_to_next_timer(50ms), 30ms);
  EXPECT_TRUE(fired);
  EXPECT_EQ(clock.advance_to_next_timer(50ms), 50ms);  // nothing scheduled: the whole limit
  clock.at(clock.now() - 1s, [] {});                   // overdue: runs at once, time stays
  EXPECT_EQ(clock.advance_to_next_timer(50ms), 0ms);
  EXPECT_EQ(clock.pending_timers(), 0u);
  EXPECT_TRUE(clock.waits().empty());
}

}  // namespace
}  // namespace vellumo::platform::sim
