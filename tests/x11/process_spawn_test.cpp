// Helper programs started for the desktop (xdg-open): not this process's child, in a
// session of their own, with signals at their defaults, and a failed start answered
// with its errno.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "platform/x11/process_spawn.hpp"
#include "support/temp_folder.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;
namespace fs = std::filesystem;

std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Everything written to the FIFO `reader` until its writer closes it.
std::string read_until_closed(int reader, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string bytes;
  while (true) {
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) return bytes;
    char chunk[512];
    const ssize_t n = read(reader, chunk, sizeof chunk);
    if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    if (n == 0 && !bytes.empty()) return bytes;
  }
}

// The helper reports its pid, parent, session and signal masks, then waits for a
// FIFO nobody writes to, so it is still running while the test looks.
constexpr const char* kReportingHelper = R"(
read -r stat < /proc/$$/stat
set -- $stat
while read -r key value; do
  case $key in SigBlk:) blocked=$value;; SigIgn:) ignored=$value;; esac
done < /proc/$$/status
echo "$1 $4 $6 $blocked $ignored" > "$0/report"
read -r never < "$0/hold"
)";

TEST(ProcessSpawn, TheHelperIsNoChildHereWithNothingWaitingForItAndStartsWithDefaultSignals) {
  TempFolder folder("vellumo-spawn");
  ASSERT_EQ(mkfifo((folder.path() / "report").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder.path() / "hold").c_str(), 0600), 0);
  const int reader = open((folder.path() / "report").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  // What this process ignores and blocks, the helper must not.
  struct sigaction ignore = {}, old_pipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  const std::size_t threads_before = thread_count();

  const int started = spawn_detached({"/bin/sh", "-c", kReportingHelper, folder.path().string()});
  const std::size_t threads_after = thread_count();
  int status = 0;
  const pid_t child = waitpid(-1, &status, WNOHANG);
  const int wait_error = errno;
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  ASSERT_EQ(started, 0);
  EXPECT_EQ(threads_after, threads_before) << "no thread waits for the helper";
  EXPECT_EQ(child, -1) << "a child of this process is left to collect";
  EXPECT_EQ(wait_error, ECHILD);

  std::istringstream report(read_until_closed(reader, 10s));
  close(reader);
  long pid = 0, parent = 0, session = 0;
  std::string blocked, ignored;
  ASSERT_TRUE(report >> pid >> parent >> session >> blocked >> ignored) << report.str();
  kill(static_cast<pid_t>(pid), SIGKILL);  // the helper this test started
  EXPECT_NE(parent, static_cast<long>(getpid()));
  EXPECT_EQ(session, pid) << "a session of its own";
  const auto bit = [](const std::string& mask, int sig) { return (std::stoull(mask, nullptr, 16) >> (sig - 1)) & 1; };
  EXPECT_EQ(bit(blocked, SIGUSR1), 0u);
  EXPECT_EQ(bit(ignored, SIGPIPE), 0u);
}

TEST(ProcessSpawn, AFailedStartIsItsErrorNumberAndPathIsSearchedLikeExecvp) {
  TempFolder folder("vellumo-spawn");
  write_bytes(folder.path() / "plain", "#!/bin/sh\n");
  write_bytes(folder.path() / "true", "#!/bin/sh\n");  // not executable: passed over for the real one
  const std::string old_path = getenv("PATH");
  setenv("PATH", (folder.path().string() + ":" + old_path).c_str(), 1);

  struct Case {
    std::vector<std::string> argv;
    int result;
  };
  const Case cases[] = {
      {{}, EINVAL},
      {{(folder.path() / "missing").string()}, ENOENT},
      {{(folder.path() / "plain").string()}, EACCES},
      {{"vellumo-no-such-program"}, ENOENT},
      {{"plain"}, EACCES},
      {{"true"}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spawn_detached(c.argv), c.result) << (c.argv.empty() ? std::string("(none)") : c.argv.front());
  setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace vellumo::platform::x11
