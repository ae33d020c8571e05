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

// Some file systems do not know RENAME_NOREPLACE; there a candidate is checked first
// and renamed with the plain call, which is as good as the system allows.
int rename_without_replacing(const FileCalls& calls, const std::filesystem::path& from,
                             const std::filesystem::path& to) {
  if (calls.rename_noreplace(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return calls.rename(from.c_str(), to.c_str());
}

}  // namespace

std::expected<std::filesystem::path, std::string> quarantine_file(const std::filesystem::path& path,
                                                                  platform::Clock& clock) {
  const FileCalls& calls = active_file_calls();
  const std::string base = path.filename().native() + ".corrupt-" + std::to_string(whole_seconds_since_1970(clock));
  int code = EEXIST;
  for (int n = 1; n <= kQuarantineNames; ++n) {
    auto candidate = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    if (rename_without_replacing(calls, path, candidate) == 0) return candidate;
    code = errno;
    if (code != EEXIST) break;
  }
  return std::unexpected(read_failure(path, os_error_text(code)));
}

}  // namespace vellumo::store
