#pragma once
// The log file: "vellumo.log" in the data folder, the only place log lines go.
// One record a line: "[2025-03-07][09:05:02][WARN][vellumo_lib] text", stamped
// with the local time. The file is created with mode 0600 and kept below 512 KiB:
// a record that would take it past the limit starts the file afresh (only one file
// ever exists), and a file found at or over the limit at start is begun anew before
// the first record. A single record longer than the limit is still written whole.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/log.hpp"

namespace vellumo::app {

inline constexpr std::uint64_t kLogSizeLimit = 524288;
inline constexpr std::string_view kLogFileName = "vellumo.log";

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] text" and a line end; `local` is the
// local calendar time of the stamp.
std::string log_line(const std::tm& local, platform::log::Level level, std::string_view target, std::string_view text);

// Opens (creating it) the log file in `folder` and makes it the sink of
// platform::log for the rest of the process. Stamps come from the clock's wall time.
// The error is the system's description of what failed.
std::expected<void, std::string> start_log_file(const std::filesystem::path& folder, platform::Clock& clock);

// Whether a log file has been started in this process.
bool log_file_started();

}  // namespace vellumo::app
