#include "platform/x11/process_spawn.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace vellumo::platform::x11 {
namespace {

// Signals the helper starts with at their defaults, whatever this process ignores.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGHUP, SIGINT, SIGCHLD, SIGUSR1, SIGUSR2};

// The files to try for `program`, in execvp's order: the name itself when it holds a
// slash, else the name in each folder of PATH (an empty entry is the current folder).
std::vector<std::string> program_files(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/bin:/usr/bin";
  std::vector<std::string> files;
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    files.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return files;
}

// The helper, in a copy of one thread of a threaded process: only async-signal-safe
// calls from here to the exec (no allocation, no locks). An exec that fails sends its
// errno through `report`, which the exec closes when it succeeds.
[[noreturn]] void become_helper(char* const* argv, const std::vector<const char*>& files, int report) {
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int sig : kDefaultSignals) sigaction(sig, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();  // a session of its own: the helper outlives the program
  int error = ENOENT;
  bool denied = false;
  for (const char* file : files) {
    execve(file, argv, environ);
    error = errno;
    if (error == EACCES) denied = true;
    if (error != ENOENT && error != ENOTDIR && error != EACCES) break;
  }
  if (denied && (error == ENOENT || error == ENOTDIR)) error = EACCES;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

int spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> files = program_files(argv.front());
  std::vector<const char*> file_names;
  for (const std::string& f : files) file_names.push_back(f.c_str());

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  const UniqueFd report(ends[0]);
  pid_t middle = -1;
  int fork_error = 0;
  {
    const UniqueFd report_write(ends[1]);
    // No handler of this process may run in the children before the exec.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // Two forks: the middle child starts the helper and ends at once, so the helper is
    // nobody's child here and the system collects it when it ends. Nothing in this
    // process waits for it, and no zombie is left behind.
    middle = fork();
    if (middle == 0) {
      const pid_t helper = fork();
      if (helper == 0) become_helper(args.data(), file_names, report_write.get());
      if (helper < 0) {
        const int error = errno;
        (void)!write(report_write.get(), &error, sizeof error);
      }
      _exit(0);
    }
    fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  if (middle < 0) return fork_error;
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The report's write ends are closed once the middle child has ended and the helper
  // has run its program (or given up): nothing read means it runs.
  int error = 0;
  ssize_t n;
  while ((n = read(report.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace vellumo::platform::x11
