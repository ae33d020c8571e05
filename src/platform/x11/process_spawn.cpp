#include "platform/x11/process_spawn.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vellumo::platform::x11 {
namespace {

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

int spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnAttributes spawn;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Whatever this process ignores or handles, the helper starts with the defaults.
  for (int sig : {SIGPIPE, SIGTERM, SIGHUP, SIGINT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], nullptr, &spawn.attr, args.data(), environ);
  if (rc != 0) return rc;
  // Nobody waits for the helper's answer, but its exit must be collected.
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
  }
  return 0;
}

}  // namespace vellumo::platform::x11
