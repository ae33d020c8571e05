#include "store/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/os_error.hpp"
#include "text/utf.hpp"

namespace vellumo::store {

std::expected<std::string, ReadError> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int code = errno;
    return std::unexpected(ReadError{code == ENOENT, os_error_text(code)});
  }
  // A regular file is read straight into a text of its length; whatever follows (a
  // file that grew meanwhile, or one whose length is not known) in pieces.
  std::string bytes;
  int code = 0;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    bytes.resize_and_overwrite(size, [&](char* data, std::size_t) {
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      return got;
    });
  }
  char buffer[65536];
  while (code == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (code != 0) {
    ::close(fd);
    return std::unexpected(ReadError{false, os_error_text(code)});
  }
  ::close(fd);
  return bytes;
}

std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && !text::is_valid_utf8(*bytes)) return std::unexpected(ReadError{false, std::string(kInvalidUtf8)});
  return bytes;
}

}  // namespace vellumo::store
