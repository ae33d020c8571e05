#pragma once
// The system calls through which write_atomic and quarantine_file touch the disk, and
// the lstat through which the pass over the pack files sees whether a file changed.
// The program uses the real ones; a test swaps in its own (ScopedFileCalls) to make a
// rename fail with EBUSY three times, or a flush fail, which no real folder does on
// demand for a process running as root.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace vellumo::store {

// Each call returns what the system call returns and leaves errno set on failure.
struct FileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  // Rename that never replaces an existing entry (renameat2 with RENAME_NOREPLACE).
  std::function<int(const char* from, const char* to)> rename_noreplace;
  std::function<int(const char* path)> unlink;
  std::function<int(const char* path, struct stat* out)> lstat;
};

// The real system calls.
const FileCalls& system_file_calls();

// The calls in force: the system's unless a test has swapped them.
const FileCalls& active_file_calls();

// Renames `from` to `to` unless `to` exists (errno EEXIST then). File systems that
// do not know RENAME_NOREPLACE get a check for `to` followed by the plain rename,
// which is as good as the system allows. Returns 0 or -1 with errno set.
int rename_without_replacing(const char* from, const char* to);

// Swaps the calls in force for its lifetime (tests only; not thread-safe against a
// concurrent write).
class ScopedFileCalls {
 public:
  explicit ScopedFileCalls(FileCalls calls);
  ~ScopedFileCalls();
  ScopedFileCalls(const ScopedFileCalls&) = delete;
  ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

 private:
  const FileCalls* previous_;
  FileCalls calls_;
};

}  // namespace vellumo::store
