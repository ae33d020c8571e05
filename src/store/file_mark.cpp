#include "store/file_mark.hpp"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "store/file_calls.hpp"

namespace vellumo::store {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<state::FileMark> file_mark(const std::filesystem::path& path) {
  struct stat st {};
  if (active_file_calls().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return state::FileMark{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool settled(const state::FileMark& mark) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t latest = std::max(mark.modified_ns, mark.changed_ns);
  const bool whole_seconds = mark.modified_ns % 1'000'000'000 == 0 && mark.changed_ns % 1'000'000'000 == 0;
  const std::int64_t margin = whole_seconds ? 3'000'000'000 : 50'000'000;
  return latest + margin < nanoseconds(now);
}

std::optional<state::FileMark> settled_mark(const std::filesystem::path& path) {
  auto mark = file_mark(path);
  if (mark && !settled(*mark)) return std::nullopt;
  return mark;
}

}  // namespace vellumo::store
