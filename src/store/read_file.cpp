/*
 * Opens an entry once, checks its kind and size through that descriptor, then reads it to the end
 * under the size cap. Failures come back either as system errors or as unusable entries, and the
 * text variant adds a UTF-8 check on the finished bytes.
 */
#include "store/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.hpp"
#include "store/os_error.hpp"
#include "text/utf.hpp"

namespace vellumo::store {
namespace {

ReadError os_failure(int code) { return ReadError{code == ENOENT, false, os_error_text(code)}; }
ReadError unusable(std::string_view reason) { return ReadError{false, true, std::string(reason)}; }

using Descriptor = platform::UniqueFd;

}  // namespace

std::expected<std::string, ReadError> read_file_bytes(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int code = errno;
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link.
    if (code == ELOOP) return std::unexpected(unusable(kSymbolicLink));
    return std::unexpected(os_failure(code));
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks concern the very file that is read even
  // if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_failure(errno));
  // A folder stays an error left for the user to see, as its read would give.
  if (S_ISDIR(st.st_mode)) return std::unexpected(os_failure(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(unusable(kNotRegularFile));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxDataFileSize) return std::unexpected(unusable(kFileTooLarge));

  // The file is read straight into a text of its length; whatever follows (a file
  // that grew meanwhile) in pieces, up to the cap.
  std::string bytes;
  int code = 0;
  const auto size = static_cast<std::size_t>(st.st_size);
  // Avoids zero-filling the buffer first. The returned count becomes the length, so a file that
  // shrank gives a shorter text without padding.
  bytes.resize_and_overwrite(size, [&](char* data, std::size_t) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd.get(), data + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) code = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
  char buffer[65536];
  // Skipped after an error above. For an unchanged file the first read here returns 0 and ends the
  // loop.
  while (code == 0) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = errno;
    if (n <= 0) break;
    // Tested before appending, so the text never grows past the cap; exactly 64 MiB still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxDataFileSize) return std::unexpected(unusable(kFileTooLarge));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (code != 0) return std::unexpected(os_failure(code));
  return bytes;
}

std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && !text::is_valid_utf8(*bytes)) return std::unexpected(ReadError{false, false, std::string(kInvalidUtf8)});
  return bytes;
}

}  // namespace vellumo::store
