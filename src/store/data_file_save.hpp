#pragma once
// Saving one of the two data files, config.json or snippets.json, for its store. A
// failure names the file that could not be written ("<path>: <reason>": the temporary
// file beside it when that could not be made or written, the file itself when the
// rename was refused), and goes to the log with that path every time; the first
// success after a failure is logged as well, so the log shows when saving worked
// again. Only paths and reasons are logged, never what the file holds.
#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vellumo::store {

// `what` names the file's content in the log ("the library"); `failing` is the
// store's own flag in AppState, set while its saves fail.
std::expected<void, std::string> save_data_file(const std::filesystem::path& target, std::string_view bytes,
                                                platform::Clock& clock, std::atomic<bool>& failing,
                                                std::string_view what);

}  // namespace vellumo::store
