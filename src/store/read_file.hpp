#pragma once
// Reads a data file whole, as the stores and the migrations do.
#include <expected>
#include <filesystem>
#include <string>

#include "store/os_error.hpp"

namespace vellumo::store {

struct ReadError {
  bool not_found = false;  // the file does not exist (ENOENT)
  std::string reason;      // the operating-system error text, or kInvalidUtf8
};

// The file's bytes.
std::expected<std::string, ReadError> read_file_bytes(const std::filesystem::path& path);

// The file's bytes, which must be valid UTF-8 (a byte-order mark is kept).
std::expected<std::string, ReadError> read_text_file(const std::filesystem::path& path);

}  // namespace vellumo::store
