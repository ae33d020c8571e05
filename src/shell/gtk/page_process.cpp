#include "shell/gtk/page_process.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.hpp"

namespace vellumo::shell::gtk {
namespace {

// WebKit's web process, as the kernel shortens its name.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

bool running(pid_t pid) {
  const auto stat = platform::process_stat(pid);
  return stat && stat->name == kWebProcessName && stat->state != 'Z' && stat->parent == getpid();
}

std::vector<pid_t> web_processes() {
  std::vector<pid_t> found = platform::child_processes(getpid(), kWebProcessName);
  std::erase_if(found, [](pid_t pid) { return !running(pid); });
  return found;
}

}  // namespace

pid_t PageProcess::find() {
  if (pid_ > 0 && running(pid_)) return pid_;
  std::vector<pid_t> found = web_processes();
  std::erase_if(found, [&](pid_t pid) { return std::ranges::find(others_, pid) != others_.end(); });
  return pid_ = found.size() == 1 ? found.front() : 0;
}

void PageProcess::ended() {
  others_ = web_processes();
  std::erase(others_, pid_);
  pid_ = 0;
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
