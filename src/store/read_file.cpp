#include "store/read_file.hpp"

#include <fcntl.h>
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
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return std::unexpected(ReadError{false, os_error_text(code)});
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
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
