#pragma once
// Other processes of this machine as /proc tells them: a process's name, state and
// parent, whether it still runs, and the children of a process by name; and a process
// pinned for signals.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vellumo::testing {

struct ProcessStat {
  std::string name;
  char state = 0;  // 'Z' for a zombie waiting to be reaped
  pid_t parent = 0;
};

// From /proc/<pid>/stat: "pid (name) state ppid ...", where the name may hold blanks and
// parentheses, so the fields after it are read from the last ')'.
inline std::optional<ProcessStat> process_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  if (!(rest >> stat.state >> stat.parent)) return std::nullopt;
  return stat;
}

// Still running: the process exists and is not a zombie.
inline bool running(pid_t pid) {
  const auto stat = process_stat(pid);
  return stat && stat->state != 'Z';
}

// The running children of `parent` whose name starts with `prefix`.
inline std::vector<pid_t> child_processes(pid_t parent, std::string_view prefix) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::stoi(name);
    const auto stat = process_stat(pid);
    if (stat && stat->parent == parent && stat->state != 'Z' && stat->name.starts_with(prefix)) {
      found.push_back(pid);
    }
  }
  return found;
}

// A process held through a pidfd: a signal reaches that process or nobody, never one
// that took its number after it ended (numbers come round within minutes on a machine
// busy with builds, and a stray SIGSTOP stops whatever holds the number: another
// test's X server, say).
class PinnedProcess {
 public:
  explicit PinnedProcess(pid_t pid) : fd_(pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1) {}
  ~PinnedProcess() {
    if (fd_ >= 0) close(fd_);
  }
  PinnedProcess(const PinnedProcess&) = delete;
  PinnedProcess& operator=(const PinnedProcess&) = delete;

  bool held() const { return fd_ >= 0; }
  // False once the process has ended (or was never held).
  bool signal(int sig) const {
    return fd_ >= 0 && syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
  }

 private:
  int fd_;
};

}  // namespace vellumo::testing
