#include "store/write_atomic.hpp"

#include <fcntl.h>

#include <cerrno>
#include <chrono>

#include "platform/log.hpp"
#include "store/file_calls.hpp"
#include "store/os_error.hpp"

namespace vellumo::store {
namespace {

constexpr int kRenameAttempts = 5;
constexpr auto kFirstRenameWait = std::chrono::milliseconds(20);

// Another process holding the target (a backup tool, an indexer) refuses the rename
// for a moment; anything else will not pass by waiting.
bool worth_retrying(int code) { return code == EACCES || code == EPERM || code == EBUSY; }

// Creates the temporary file as a new file of our own (O_EXCL), never writing into
// whatever sits at its name: a hard link placed there would otherwise have its other
// name's content replaced. An entry left there (by a crash) is removed first; unlink
// removes the name only, never a link's target, and fails on a folder.
int open_fresh(const FileCalls& calls, const std::filesystem::path& tmp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = calls.open(tmp.c_str(), kFlags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (calls.unlink(tmp.c_str()) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes the temporary file completely and flushes it; returns the step's error.
std::expected<void, std::string> write_temporary(const FileCalls& calls, const std::filesystem::path& tmp,
                                                 std::string_view bytes) {
  int fd = open_fresh(calls, tmp);
  if (fd < 0) return std::unexpected(os_error_text(errno));

  std::string error;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = calls.write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = os_error_text(errno);
      break;
    }
    if (n == 0) {
      error = "failed to write whole buffer";
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (error.empty() && calls.fsync(fd) != 0) error = os_error_text(errno);
  // close can report a late write error (network file systems): it counts.
  if (calls.close(fd) != 0 && error.empty()) error = os_error_text(errno);
  if (!error.empty()) return std::unexpected(std::move(error));
  return {};
}

// Makes the rename itself durable. The new content is already in place, so a
// failure here is only logged: the write did happen.
void flush_folder(const FileCalls& calls, const std::filesystem::path& target) {
  auto folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  int code = 0;
  if (fd < 0) {
    code = errno;
  } else {
    if (calls.fsync(fd) != 0) code = errno;
    calls.close(fd);
  }
  if (code != 0)
    platform::log::warn("vellumo_lib::store",
                        "couldn't flush the folder of " + path_text(target) + ": " + os_error_text(code));
}

}  // namespace

std::filesystem::path temporary_path(const std::filesystem::path& target) {
  auto name = target.filename().native();
  name += ".tmp";
  return target.parent_path() / name;
}

std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                              platform::Clock& clock) {
  auto written = write_atomic_naming_file(target, bytes, clock);
  if (!written) return std::unexpected(std::move(written.error().reason));
  return {};
}

std::expected<void, WriteFailure> write_atomic_naming_file(const std::filesystem::path& target,
                                                           std::string_view bytes, platform::Clock& clock) {
  const FileCalls& calls = active_file_calls();
  const auto tmp = temporary_path(target);

  if (auto written = write_temporary(calls, tmp, bytes); !written) {
    calls.unlink(tmp.c_str());
    return std::unexpected(WriteFailure{tmp, std::move(written.error())});
  }

  auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kFirstRenameWait);
  int code = 0;
  for (int attempt = 1; attempt <= kRenameAttempts; ++attempt) {
    if (calls.rename(tmp.c_str(), target.c_str()) == 0) {
      flush_folder(calls, target);
      return {};
    }
    code = errno;
    if (attempt == kRenameAttempts || !worth_retrying(code)) break;
    clock.sleep_for(wait);
    wait *= 2;
  }
  calls.unlink(tmp.c_str());
  return std::unexpected(WriteFailure{target, os_error_text(code)});
}

}  // namespace vellumo::store
