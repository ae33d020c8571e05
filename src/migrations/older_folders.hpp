#pragma once
// Where earlier versions kept their data: folders named after their identifiers,
// beside the current data folder under the same data root. Both are empty paths when
// the data folder has no parent (nothing can sit beside it then).
#include <filesystem>

#include "state/app_handle.hpp"

namespace vellumo::migrations {

// Log target of the migrations' own lines.
inline constexpr const char* kLogTarget = "vellumo_lib::migrations";

// The previous version's data folder (same layout as today's).
std::filesystem::path previous_data_dir(const state::AppHandle& app);
// The first version's data folder (a config.json and a snippets.json at most).
std::filesystem::path oldest_data_dir(const state::AppHandle& app);

// Whether something exists at `path` (a symbolic link counts by its target). An entry
// whose existence cannot be determined counts as existing when `unknown_exists`.
bool entry_exists(const std::filesystem::path& path, bool unknown_exists);

}  // namespace vellumo::migrations
