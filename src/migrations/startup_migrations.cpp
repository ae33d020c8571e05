/*
 * Runs the migrations in a fixed order and collects their outcomes in one result, whose earlier
 * flags steer the later steps. A failed move skips the merge, rules out a first run and makes the
 * pin return false, which locks config.json.
 */
#include "migrations/startup_migrations.hpp"

#include "migrations/data_folder_move.hpp"
#include "migrations/first_run.hpp"
#include "migrations/hotkey_pin.hpp"
#include "migrations/v1_library.hpp"
#include "platform/log.hpp"
#include "store/data_dir.hpp"

namespace vellumo::migrations {
namespace {

// The set-up routine's own decisions are logged under its target.
constexpr const char* kSetupLogTarget = "vellumo_lib";

}  // namespace

StartupMigrations run_startup_migrations(const state::AppHandle& app, platform::Autostart& autostart,
                                         const std::function<void()>& pack_file_check) {
  StartupMigrations result;
  result.moved = move_data_folder(app);
  if (result.moved) merge_v1_library(app);
  // Checked after the merge, because settings or prompts brought over from the first version mean
  // this is not a new user.
  result.first_run = result.moved && is_empty_data_dir(store::data_dir(app));
  result.pinned = pin_default_hotkey(app, result.moved);

  if (result.pinned) {
    if (pack_file_check) pack_file_check();
  } else {
    platform::log::warn(kSetupLogTarget,
                        "config.json is left alone this launch; settings can't be saved until a restart");
    result.config_locked = true;
    // When the move succeeded and only the pin failed, config.json alone is locked.
    if (!result.moved && old_folder_has_library(app)) {
      platform::log::warn(kSetupLogTarget,
                          "the library is still in the old folder; nothing is saved here this launch");
      result.library_locked = true;
    }
  }

  if (result.first_run) enable_autostart_on_first_run(app, autostart);
  return result;
}

}  // namespace vellumo::migrations
