#pragma once
// The texts through which file problems reach the user, each built in one place:
// the operating-system error text ("No such file or directory (os error 2)"), a path
// shown as text, and a read failure ("<path>: <reason>").
#include <filesystem>
#include <string>
#include <string_view>

namespace vellumo::store {

// The system's message for the errno value, then " (os error N)".
std::string os_error_text(int code);

// The path as UTF-8 text; bytes that are not valid UTF-8 show as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// "<path>: <reason>", the form of every read failure.
std::string read_failure(const std::filesystem::path& path, std::string_view reason);

// The reason given when a data file's bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

}  // namespace vellumo::store
