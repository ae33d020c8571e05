#pragma once
// File times as they read some seconds on: code that trusts a file's mark only once its
// times lie far enough in the past (store/file_mark.hpp) takes a file the test has just
// written as settled, with no wait; seen some seconds before (a negative number), as
// written at that very moment. And an edit made by hand some seconds later.
//
//   store::ScopedFileCalls scoped(vellumo::testing::ten_seconds_on());
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "store/file_calls.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::testing {

inline store::FileCalls file_times_seen(int seconds_later) {
  store::FileCalls calls = store::system_file_calls();
  calls.lstat = [seconds_later](const char* path, struct stat* out) {
    const int result = ::lstat(path, out);
    out->st_mtim.tv_sec -= seconds_later;
    out->st_ctim.tv_sec -= seconds_later;
    return result;
  };
  return calls;
}

inline store::FileCalls ten_seconds_on() { return file_times_seen(10); }

// Rewrites the file in place with `bytes`, dated a few seconds after its last change,
// as a later edit by hand would be: the same file, perhaps the same size.
inline void edit_later(const std::filesystem::path& file, const std::string& bytes) {
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  write_bytes(file, bytes);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 5;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace vellumo::testing
