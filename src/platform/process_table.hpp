#pragma once
// Other processes of this machine as /proc tells them: a process's name, state and
// parent, and the running children of a process by name.
//
// Threading: safe from any thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform {

struct ProcessStat {
  std::string name;  // as the kernel keeps it: at most 15 bytes
  char state = 0;    // 'Z' for a zombie waiting to be reaped, 'T' when stopped
  pid_t parent = 0;
};

// From /proc/<pid>/stat; nullopt when there is no such process.
std::optional<ProcessStat> process_stat(pid_t pid);

// The running (not zombie) children of `parent` whose name starts with `prefix`.
std::vector<pid_t> child_processes(pid_t parent, std::string_view prefix);

}  // namespace vellumo::platform
