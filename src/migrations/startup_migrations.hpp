#pragma once
// The migrations the set-up routine runs at every start, on the main thread, after the
// log file and before the settings are first loaded (no store lock; no command has
// arrived yet). In order:
//   1. move the previous version's data folder over (move_data_folder);
//   2. when that succeeded, bring over the first version's settings and library
//      (merge_v1_library); after a failed move nothing is merged, so the library
//      still in the previous folder is not hidden behind a merged one;
//   3. first run = moved and the data folder holds no data;
//   4. pin the old default hotkey into config.json (pin_default_hotkey);
//   5. pinned: `pack_file_check` runs; not pinned: config.json is to be left alone
//      (config_locked), and snippets.json too (library_locked) when the move failed
//      while the previous folder still holds the library; both are logged;
//   6. on the first run, Start with login for an installed build.
#include <functional>

#include "platform/autostart.hpp"
#include "state/app_handle.hpp"

namespace vellumo::migrations {

// What set-up needs from the migrations.
struct StartupMigrations {
  // The previous data folder was absent or moved completely.
  bool moved = true;
  // Moved, and the data folder held no data of the program after the merge.
  bool first_run = false;
  // config.json may be used and written this launch. Set-up registers the hotkey of
  // load_config when true and that of read_raw_hotkey when false.
  bool pinned = false;
  // Set-up copies these into AppState before it loads the settings; they are never
  // cleared for the rest of the launch.
  bool config_locked = false;
  bool library_locked = false;

  bool operator==(const StartupMigrations&) const = default;
};

// Runs the sequence above. `pack_file_check` is the pack code's start-up check
// (ensure_pack_files_at_start); it runs only when config.json may be written, and
// may be empty. The lock flags are returned, not set: the caller sets them.
StartupMigrations run_startup_migrations(const state::AppHandle& app, platform::Autostart& autostart,
                                         const std::function<void()>& pack_file_check = {});

}  // namespace vellumo::migrations
