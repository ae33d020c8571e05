#include "shell/gtk/page_process.hpp"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vellumo::shell::gtk {
namespace {

// WebKit's web process, as the kernel shortens its name.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

// Whether /proc/<pid>/stat names a running child of this process called kWebProcessName.
// The name may hold blanks and parentheses: the fields after it follow the last ')'.
bool is_web_process(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (std::string_view(line).substr(open + 1, close - open - 1) != kWebProcessName) return false;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  return rest >> state >> parent && state != 'Z' && parent == getpid();
}

}  // namespace

pid_t PageProcess::find() {
  if (pid_ > 0 && is_web_process(pid_)) return pid_;
  pid_ = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::stoi(name);
    if (is_web_process(pid)) return pid_ = pid;
  }
  return 0;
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
