#include "shell/gtk/page_process.hpp"

#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.hpp"

namespace vellumo::shell::gtk {
namespace {

// WebKit's web process, as the kernel shortens its name.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

}  // namespace

pid_t PageProcess::find() {
  if (pid_ > 0) {
    const auto stat = platform::process_stat(pid_);
    if (stat && stat->name == kWebProcessName && stat->state != 'Z' && stat->parent == getpid()) return pid_;
  }
  const std::vector<pid_t> found = platform::child_processes(getpid(), kWebProcessName);
  return pid_ = found.empty() ? 0 : found.front();
}

// The main thread's schedstat: the time it ran in nanoseconds, then the time it waited
// to run and how many times it ran.
std::optional<std::uint64_t> PageProcess::run_time() {
  const pid_t pid = find();
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  std::uint64_t ran = 0;
  if (!(in >> ran)) return std::nullopt;
  return ran;
}

}  // namespace vellumo::shell::gtk
