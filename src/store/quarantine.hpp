#pragma once
// quarantine_file: moves a data file that cannot be read aside, under a free name in
// the same folder: "<name>.corrupt-<seconds since 1970>", then "-2", "-3", ... when
// taken. The move never replaces an existing entry; quarantined files are never read
// or deleted by the program again.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/clock.hpp"

namespace vellumo::store {

// The new path, or "<path>: <operating-system error text>" with the file left where
// it was. A clock set before 1970 gives the seconds 0.
std::expected<std::filesystem::path, std::string> quarantine_file(const std::filesystem::path& path,
                                                                  platform::Clock& clock);

// How many names are tried before giving up (the last error is then EEXIST).
inline constexpr int kQuarantineNames = 10000;

}  // namespace vellumo::store
