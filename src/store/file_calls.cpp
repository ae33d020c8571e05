#include "store/file_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vellumo::store {
namespace {

int rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

const FileCalls*& current() {
  static const FileCalls* calls = &system_file_calls();
  return calls;
}

}  // namespace

const FileCalls& system_file_calls() {
  static const FileCalls calls{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      .fsync = [](int fd) { return ::fsync(fd); },
      .close = [](int fd) { return ::close(fd); },
      .rename = [](const char* from, const char* to) { return ::rename(from, to); },
      .rename_noreplace = &rename_noreplace,
      .unlink = [](const char* path) { return ::unlink(path); },
      .lstat = [](const char* path, struct stat* out) { return ::lstat(path, out); },
  };
  return calls;
}

const FileCalls& active_file_calls() { return *current(); }

ScopedFileCalls::ScopedFileCalls(FileCalls calls) : previous_(current()), calls_(std::move(calls)) {
  current() = &calls_;
}

ScopedFileCalls::~ScopedFileCalls() { current() = previous_; }

int rename_without_replacing(const char* from, const char* to) {
  const FileCalls& calls = active_file_calls();
  if (calls.rename_noreplace(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return calls.rename(from, to);
}

}  // namespace vellumo::store
