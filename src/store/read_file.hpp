#pragma once
// Reads a data file whole, as the stores and the migrations do.
//
// Only a regular file is read. The file is opened without blocking (a FIFO placed
// where a data file belongs must not hang the program) and without following a
// symbolic link (one that points at /dev/zero must not be read for ever); a file over kMaxDataFileSize is refused instead of being held in
// memory. Such an entry is `unusable`: the stores move it aside like a corrupt file.
// A folder is reported as the system's "Is a directory" and left in place.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/os_error.hpp"

namespace vellumo::store {

struct ReadError {
  bool not_found = false;  // the file does not exist (ENOENT)
  bool unusable = false;   // an entry that is no data file: not regular, a link, or too large
  std::string reason;      // the operating-system error text, kInvalidUtf8, or one of the sentences below
};

// The largest data file read: far beyond any real library, small enough to hold.
inline constexpr std::uint64_t kMaxDataFileSize = 64ull * 1024 * 1024;

inline constexpr std::string_view kNotRegularFile = "the file is not a regular file";
inline constexpr std::string_view kSymbolicLink = "the file is a symbolic link";
inline constexpr std::string_view kFileTooLarge = "the file is larger than 64 MiB";

// The file's bytes.
std::expected<std::string, ReadError> read_file_bytes(const std::filesystem::path& path);

// The file's bytes, which must be valid UTF-8 (a byte-order mark is kept).
std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path);

}  // namespace vellumo::store
