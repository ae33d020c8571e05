#pragma once
// File calls that refuse every file creation inside one folder: what a folder the
// user cannot write to does. The tests may run as root, where a read-only mode does
// not stop a write, so the refusal is made at the file-call seam
// (store::ScopedFileCalls).
#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/file_calls.hpp"

namespace vellumo::testing {

// The system's calls, except that an open with O_CREAT of a path inside `folder`
// fails with `code`.
inline store::FileCalls refusing_writes_under(const std::filesystem::path& folder, int code) {
  store::FileCalls calls = store::system_file_calls();
  const std::string prefix = folder.string() + "/";
  calls.open = [prefix, code](const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) && std::string_view(path).starts_with(prefix)) {
      errno = code;
      return -1;
    }
    return store::system_file_calls().open(path, flags, mode);
  };
  return calls;
}

}  // namespace vellumo::testing
