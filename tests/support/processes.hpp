#pragma once
// Other processes of this machine as /proc tells them (platform/process_table.hpp),
// whether one still runs, and a process pinned for signals.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/process_table.hpp"

namespace vellumo::testing {

using platform::child_processes;
using platform::process_stat;
using platform::ProcessStat;

// Still running: the process exists and is not a zombie.
inline bool running(pid_t pid) {
  const auto stat = process_stat(pid);
  return stat && stat->state != 'Z';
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
