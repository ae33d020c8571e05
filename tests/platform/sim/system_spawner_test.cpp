/*
 * Checks the spawner that starts real threads, on the real clock: thread names, stopping, and jobs
 * the caller waits for. Spawned jobs report back through a promise or atomics, and run_joined
 * returns its job's outcome directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/spawner.hpp"

namespace vellumo::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string this_thread_name() {
  // Linux limits a thread name to 16 bytes with its closing NUL, hence 15 characters in the test
  // below.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Keeps no lock: the test reads the lines only after run_joined has returned, when the job's
// thread is done.
struct LogCapture {
  std::vector<std::string> lines;
  log::Sink previous;
  LogCapture() {
    previous = log::set_sink([this](log::Level, std::string_view target, std::string_view text) {
      lines.push_back(std::string(target) + " " + std::string(text));
    });
  }
  ~LogCapture() { log::set_sink(std::move(previous)); }
};

TEST(SystemSpawner, JobRunsOnANamedThread) {
  auto spawner = new_system_spawner();
  std::promise<std::string> seen;
  auto name = seen.get_future();
  ASSERT_TRUE(spawner->spawn("paste worker thread", [&] { seen.set_value(this_thread_name()); }));
  // get blocks until the job has set its name, so no other wait is needed.
  EXPECT_EQ(name.get(), "paste worker th");  // cut to the 15 bytes a name may hold
}

// An hour's wait on the real clock ends at the stop; every thread has ended when
// stop_and_join returns, and nothing starts after it.
TEST(SystemSpawner, StopCutsWaitsShortAndJoinsEveryThread) {
  auto spawner = new_system_spawner();
  std::atomic<int> ended{0};
  std::atomic<int> waited_out{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(spawner->spawn("waiter", [&] {
      // True would mean the full hour passed; a stop gives false, so waited_out must stay 0.
      if (system_clock().sleep_unless_stopped(std::chrono::hours(1), spawner->stop_signal())) ++waited_out;
      ++ended;
    }));
  }
  spawner->stop_and_join();
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(waited_out.load(), 0);
  EXPECT_FALSE(spawner->spawn("late", [] {}));
  // The stop signal stays set, so even a wait begun after the stop returns at once.
  EXPECT_FALSE(system_clock().sleep_unless_stopped(std::chrono::hours(1), spawner->stop_signal()));
}

TEST(SystemSpawner, JoinedJobGetsItsStackAndAThrowIsCaughtAtTheEdge) {
  LogCapture capture;
  auto spawner = new_system_spawner();
  auto ran = spawner->run_joined("context", 8 * 1024 * 1024, [] {
    // Half of the 8 MiB asked for. volatile keeps the writes at both ends, so the array's whole
    // span has to fit the stack.
    volatile char big[4 * 1024 * 1024];  // would overflow a default-sized thread stack on some systems
    big[0] = 1;
    big[sizeof big - 1] = big[0];
  });
  // The outer result tells whether the job could be run, the inner one whether it ended without
  // throwing.
  ASSERT_TRUE(ran);
  EXPECT_TRUE(*ran);

  auto threw = spawner->run_joined("context", 8 * 1024 * 1024, [] { throw std::runtime_error("secret prompt text"); });
  ASSERT_TRUE(threw);
  EXPECT_FALSE(*threw);
  // One line for two jobs: the first, which succeeded, logs nothing.
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_THAT(capture.lines[0], HasSubstr("thread 'context'"));
  // The exception's text may hold what the user typed, so the log names the thread and leaves the
  // text out.
  EXPECT_THAT(capture.lines[0], Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace vellumo::platform
