#pragma once
// The data folder: the data root of the application handle joined with the
// application identifier, and its "packs" folder. Both are created with their missing
// parents on every call; a failure to create them is not reported here, because the
// file operation that follows fails with its own error. Nothing is cached.
#include <filesystem>

#include "state/app_handle.hpp"

namespace vellumo::store {

// Stops the program with "no app config dir available" when the handle has no data
// root: without it nothing can be kept for the user.
std::filesystem::path data_dir(const state::AppHandle& app);
std::filesystem::path packs_dir(const state::AppHandle& app);

// The two data files, inside data_dir.
std::filesystem::path config_path(const state::AppHandle& app);
std::filesystem::path library_path(const state::AppHandle& app);

}  // namespace vellumo::store
