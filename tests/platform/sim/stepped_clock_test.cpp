/*
 * Checks a clock that stands still until the test moves it, while workers run on real threads.
 * SteppedSpawner starts them, settle waits until they sleep on the clock or have ended, and
 * advance moves time and wakes those that are due. Timeline stamps each step with the clock's
 * reading, which makes the order of the threads' work checkable.
 */
#include "platform/sim/stepped_clock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vellumo::platform::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the workers did, with the clock's reading (ms since the start) at each step.
class Timeline {
 public:
  explicit Timeline(SteppedClock& clock) : clock_(clock), start_(clock.now()) {}
  void note(const std::string& what) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
    // Workers add entries from their own threads while the test's thread may read them.
    std::lock_guard lock(mutex_);
    entries_.push_back(what + "@" + std::to_string(ms));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  SteppedClock& clock_;
  SteppedClock::SteadyTime start_;
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(SteppedClock, WorkersWaitForTheClockAndWakeInTheOrderTheyAreDue) {
  SteppedClock clock;
  SteppedSpawner spawner(clock);
  Timeline timeline(clock);
  ASSERT_TRUE(spawner.spawn("paste", [&] {
    timeline.note("paste starts");
    clock.sleep_for(80ms);
    timeline.note("paste focus");
    clock.sleep_for(80ms);
    timeline.note("paste keys");
  }));
  ASSERT_TRUE(spawner.spawn("release", [&] {
    clock.sleep_for(100ms);
    timeline.note("release");
  }));
  // Spawning alone doesn't say how far a worker has got; after settle both are known to be asleep.
  ASSERT_TRUE(clock.settle());
  EXPECT_THAT(timeline.entries(), ElementsAre("paste starts@0"));
  EXPECT_THAT(clock.sleepers(), ElementsAre("paste 80ms", "release 100ms"));
  EXPECT_EQ(clock.workers(), 2u);

  // One millisecond short of the first wake-up at 80, so nothing new may appear.
  ASSERT_TRUE(clock.advance(79ms));
  EXPECT_EQ(timeline.entries().size(), 1u);
  // One large step must stop at each due time. The paste worker wakes at 80 and sleeps 80 more, so
  // it is due at 160, after the release at 100. A single jump would stamp them all with 1079.
  ASSERT_TRUE(clock.advance(1s));
  EXPECT_THAT(timeline.entries(),
              ElementsAre("paste starts@0", "paste focus@80", "release@100", "paste keys@160"));
  EXPECT_EQ(clock.workers(), 0u);
  EXPECT_THAT(clock.sleepers(), IsEmpty());
  EXPECT_THAT(spawner.started_names(), ElementsAre("paste", "release"));
}

TEST(SteppedClock, TheDrivingThreadsSleepMovesTimeAtOnceAndDueWorkersWakeAtTheNextSettle) {
  SteppedClock clock;
  SteppedSpawner spawner(clock);
  Timeline timeline(clock);
  const auto wall = clock.wall_now();
  ASSERT_TRUE(spawner.spawn("watchdog", [&] {
    clock.sleep_for(1500ms);
    timeline.note("quit");
  }));
  ASSERT_TRUE(clock.settle());
  // The worker was due at 1500 but wakes only at the next settle, so it reads 2000.
  clock.sleep_for(2s);  // e.g. a retry back-off on the main thread
  EXPECT_THAT(timeline.entries(), IsEmpty());
  ASSERT_TRUE(clock.settle());
  EXPECT_THAT(timeline.entries(), ElementsAre("quit@2000"));
  EXPECT_EQ(clock.wall_now() - wall, 2s);
}

TEST(SteppedClock, SettleGivesUpOnAWorkerThatWaitsForSomethingElse) {
  SteppedClock clock;
  SteppedSpawner spawner(clock);
  std::atomic<bool> go{false};
  ASSERT_TRUE(spawner.spawn("stuck", [&] {
    while (!go.load()) std::this_thread::yield();
  }));
  // The worker spins without sleeping on the clock, so it can't settle and the limit runs out.
  EXPECT_FALSE(clock.settle(20ms));
  // Lets the worker leave its loop, so that the next settle can see it end.
  go = true;
  EXPECT_TRUE(clock.settle());
  EXPECT_EQ(clock.workers(), 0u);
}

TEST(SteppedClock, AThrowingWorkerStillEnds) {
  SteppedClock clock;
  SteppedSpawner spawner(clock);
  ASSERT_TRUE(spawner.spawn("thrower", [&] {
    clock.sleep_for(10ms);
    throw std::runtime_error("prompt text");
  }));
  // No settle comes first, so advance has to let the worker fall asleep before moving time; a
  // sleep begun afterwards would be due at 20 ms and leave one worker.
  ASSERT_TRUE(clock.advance(10ms));
  EXPECT_EQ(clock.workers(), 0u);
}

}  // namespace
}  // namespace vellumo::platform::sim
