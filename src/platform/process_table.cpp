/*
 * Reads process facts from the text files under /proc. child_processes walks the numbered entries
 * and calls process_stat on each, so its result is a series of single readings, not one snapshot.
 */
#include "platform/process_table.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vellumo::platform {

// "pid (name) state ppid ...", where the name may hold blanks and parentheses, so the
// fields after it are read from the last ')'.
std::optional<ProcessStat> process_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  // For "7 (a) b) S 1" the name is "a) b", the state 'S' and the parent 1.
  if (!(rest >> stat.state >> stat.parent)) return std::nullopt;
  return stat;
}

std::vector<pid_t> child_processes(pid_t parent, std::string_view prefix) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Skips entries such as "self" and "meminfo", on which stoi would throw.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::stoi(name);
    const auto stat = process_stat(pid);
    // An empty stat here can mean that the process ended after it was listed.
    if (stat && stat->parent == parent && stat->state != 'Z' && stat->name.starts_with(prefix)) {
      found.push_back(pid);
    }
  }
  return found;
}

}  // namespace vellumo::platform
