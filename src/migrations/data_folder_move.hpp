#pragma once
// Bringing the previous version's data folder over: its entries are renamed into the
// current data folder (never over an entry that is already there), the pack paths of
// the moved settings are rebased, and the emptied old folder is removed. A failure
// stops the move, keeps what was moved, and raises the notice "data-dir-move-failed".
// Rebased settings are written whole (keys unknown to Config are dropped, as any save
// drops them); a file without a hotkey then gets the old default, which is what its
// absence meant.
#include <filesystem>

#include "state/app_handle.hpp"
#include "store/config.hpp"

namespace vellumo::migrations {

// True when there was nothing to move or the move succeeded; false when the previous
// data folder exists and could not be moved completely (the notice is then raised).
bool move_data_folder(const state::AppHandle& app);

// True when the previous data folder holds a snippets.json and the current one does
// not: the user's library is still behind in the old folder.
bool old_folder_has_library(const state::AppHandle& app);

// Rebases the registry paths of settings that moved from `old_dir` to `new_dir`,
// comparing paths component by component: a path inside the old "packs" folder
// becomes relative to the packs folder, any other path inside `old_dir` moves to the
// same place under `new_dir`, everything else is kept. Returns whether a path changed.
bool rebase_pack_paths(store::Config& config, const std::filesystem::path& old_dir,
                       const std::filesystem::path& new_dir);

}  // namespace vellumo::migrations
