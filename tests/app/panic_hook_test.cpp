/*
 * Checks how failures that reach the edge of a thread are recorded, and what then becomes of the
 * process. The record's text is tested alone first. The later tests throw through the worker and
 * main-thread wrappers, or call std::terminate, and look at the log file, standard error or the
 * exit status. Cases that end the process run in a death-test child, so the parent sees just what
 * the child leaves behind.
 */
#include "app/panic_hook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>

#include "app/log_file.hpp"
#include "app_fixture.hpp"
#include "platform/sim/virtual_clock.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TEST(PanicRecord, Text) {
  EXPECT_EQ(panic_record("src/app/tray.cpp", 41, 7, "main"),
            "panicked at src/app/tray.cpp:41:7 on thread 'main' (message left out: it can quote prompt text)");
  // An empty thread name is written as 'unnamed'.
  EXPECT_EQ(panic_record("a.cpp", 1, 2, ""),
            "panicked at a.cpp:1:2 on thread 'unnamed' (message left out: it can quote prompt text)");
}

// A worker's failure: one error line naming the place and the thread, never the
// failure's text; the thread ends, the process goes on.
TEST(PanicHook, AWorkerThreadFailureIsLoggedWithoutItsMessage) {
  platform::sim::VirtualClock clock;
  const TempFolder temp("vellumo-panic");
  const fs::path& folder = temp.path();
  auto previous = platform::log::set_sink({});
  ASSERT_TRUE(start_log_file(folder, clock));

  ::testing::internal::CaptureStderr();
  std::thread worker([] {
    // Linux allows 15 characters in a thread name; a longer one is refused and the pattern below
    // would not match.
    pthread_setname_np(pthread_self(), "paste-worker");
    // at_thread_edge returns a callable, hence the trailing (); an exception leaving the thread
    // function itself would call std::terminate.
    at_thread_edge([] { throw std::runtime_error("secret prompt text"); })();
  });
  worker.join();
  const std::string err = ::testing::internal::GetCapturedStderr();
  platform::log::set_sink(std::move(previous));

  const auto log = read_lines(folder / "vellumo.log");
  ASSERT_EQ(log.size(), 1u);
  // MatchesRegex must match the whole line, so text added after the closing bracket fails too.
  EXPECT_THAT(log[0], MatchesRegex(R"(\[[0-9-]+\]\[[0-9:]+\]\[ERROR\]\[vellumo_lib\] panicked at )"
                                   R"(\S*panic_hook_test\.cpp:[0-9]+:[0-9]+ on thread 'paste-worker' )"
                                   R"(\(message left out: it can quote prompt text\))"));
  EXPECT_THAT(log[0], Not(HasSubstr("secret")));
  // Standard error carries the text, as the default handler would.
  EXPECT_THAT(err, HasSubstr("secret prompt text"));
}

TEST(PanicHookDeathTest, AMainThreadFailureEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(at_main_thread_edge([] { throw std::runtime_error("boom"); }), ::testing::ExitedWithCode(101),
              "panicked at .*panic_hook_test.cpp:[0-9]+:[0-9]+:\nboom");
}

TEST(PanicHookDeathTest, TerminateLogsTheRecordAndHandsOn) {
  // Forked, not re-run: the child writes into the folder made here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const TempFolder temp("vellumo-terminate");
  const fs::path& folder = temp.path();
  // The sink set in the child dies with it, so nothing is restored here; the empty pattern accepts
  // any standard error.
  EXPECT_DEATH(
      {
        static platform::sim::VirtualClock clock;
        (void)start_log_file(folder, clock);
        mark_main_thread();
        install_panic_hook();
        std::terminate();
      },
      "");
  const auto log = read_lines(folder / "vellumo.log");
  ASSERT_EQ(log.size(), 1u);
  // std::terminate carries no source position, so the place named is in the hook's own file.
  EXPECT_THAT(log[0], HasSubstr("[ERROR][vellumo_lib] panicked at src/app/panic_hook.cpp:"));
  EXPECT_THAT(log[0], HasSubstr("on thread 'main'"));
}

}  // namespace
}  // namespace vellumo::app::testing
