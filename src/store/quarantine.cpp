/*
 * Renames a file to the first free name built from its own name and the clock, trying numbered
 * names in turn.
 */
#include "store/quarantine.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>

#include "store/file_calls.hpp"
#include "store/os_error.hpp"

namespace vellumo::store {
namespace {

long long whole_seconds_since_1970(platform::Clock& clock) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<long long>(seconds);
}

}  // namespace

std::expected<std::filesystem::path, std::string> quarantine_file(const std::filesystem::path& path,
                                                                  platform::Clock& clock) {
  const std::string base = path.filename().native() + ".corrupt-" + std::to_string(whole_seconds_since_1970(clock));
  int code = EEXIST;
  // Only EEXIST leads to the next name; another error ends the loop. For a.json at second 100 the
  // names are a.json.corrupt-100, then a.json.corrupt-100-2.
  for (int n = 1; n <= kQuarantineNames; ++n) {
    auto candidate = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    if (rename_without_replacing(path.c_str(), candidate.c_str()) == 0) return candidate;
    // Saved at once, since later calls may change errno.
    code = errno;
    if (code != EEXIST) break;
  }
  return std::unexpected(read_failure(path, os_error_text(code)));
}

}  // namespace vellumo::store
