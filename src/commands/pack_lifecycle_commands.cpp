/*
 * Carries out adding, deleting and renaming a pack as a series of steps over config.json, the pack
 * files and, for a rename, snippets.json. Each body takes store_lock first, loads what it needs,
 * changes the copy in memory, handles the pack file and then saves. A load or name check that
 * fails therefore returns before anything on disk has changed. The file step comes before the
 * save, so rename_pack has to undo it by hand when a later save fails.
 */
#include "commands/pack_lifecycle_commands.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "events/events.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_lifecycle.hpp"
#include "packs/pack_names.hpp"
#include "packs/pack_sync.hpp"
#include "packs/registry.hpp"
#include "platform/log.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/library_store.hpp"
#include "store/notices.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::commands";

// For the name Work and the error "disk full" the text reads: Pack "Work" created, but its file
// couldn't be written (disk full). It will be tried again on the next save.
std::string pack_file_failed_message(std::string_view name, std::string_view error) {
  std::string out = "Pack \"";
  out += name;
  out += "\" created, but its file couldn't be written (";
  out += error;
  out += "). It will be tried again on the next save.";
  return out;
}

}  // namespace

std::expected<std::vector<store::PackMeta>, std::string> add_pack(const state::AppHandle& app, std::string_view name) {
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  auto library = store::load_library(app);
  if (!library) return std::unexpected(std::move(library.error()));
  if (auto valid = packs::validate_pack_name(config->packs, *library, name); !valid)
    return std::unexpected(std::move(valid.error()));

  // Stays empty when the file can't be created. An empty path marks an entry without a file, and
  // the pack is still added below.
  std::string path;
  if (auto file = packs::create_pack_file(app, name, &*library))
    path = packs::relative_pack_path(store::packs_dir(app), *file);
  else
    store::push_notice(app, "pack-file-failed", pack_file_failed_message(name, file.error()));
  config->packs.push_back(packs::new_pack_entry(std::string(name), std::move(path)));

  if (auto saved = store::save_config(app, *config); !saved) return std::unexpected(std::move(saved.error()));
  return packs::packs_reply(app);
}

std::expected<std::vector<store::PackMeta>, std::string> delete_pack(const state::AppHandle& app,
                                                                      std::string_view name) {
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  auto entry = std::ranges::find_if(config->packs, [&](const store::PackMeta& e) { return e.name == name; });
  if (entry != config->packs.end()) {
    // Copied before the erase, which invalidates the iterator and destroys or overwrites the entry
    // it points to.
    const std::string stored_path = entry->path;
    config->packs.erase(entry);
    // The result is dropped on purpose: a file that can't be retired does not keep the entry in
    // the registry. An entry without a path has no file to retire.
    if (!stored_path.empty()) (void)packs::retire_pack_file(store::packs_dir(app), stored_path);
  }
  if (auto saved = store::save_config(app, *config); !saved) return std::unexpected(std::move(saved.error()));
  return packs::packs_reply(app);
}

std::expected<store::LibraryReply, std::string> rename_pack(const state::AppHandle& app, std::string_view caller,
                                                            std::string_view from, std::string_view to) {
  std::lock_guard lock(app.state().store_lock);
  auto loaded = store::load_config(app);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // A full copy of the settings as loaded, taken before the records are renamed, since config
  // below refers to the loaded object itself. It is what gets written back if the library save
  // fails.
  const store::Config backup = *loaded;
  store::Config& config = *loaded;
  auto library = store::load_library(app);
  if (!library) return std::unexpected(std::move(library.error()));

  // With equal names the check and the record changes are skipped, but the file step, both saves
  // and the reply still run.
  if (from != to) {
    if (auto valid = packs::validate_pack_name(config.packs, *library, to, from); !valid)
      return std::unexpected(std::move(valid.error()));
    packs::rename_pack_records(config.packs, *library, from, to);
  }
  // Keeps what is needed to reverse the move; it tests false when there is no move to undo. It
  // runs before the first save, so both failure paths below can use it.
  const auto moved = packs::move_pack_file_for_rename(config.packs, store::packs_dir(app), from, to);

  // The settings go first and the library second. If this save fails, snippets.json has not been
  // written yet, so moving the file back is the only undo needed.
  if (auto saved = store::save_config(app, config); !saved) {
    if (moved) (void)packs::move_pack_file_back(*moved);
    return std::unexpected(std::move(saved.error()));
  }
  // By now config.json holds the new name. When renaming Work to Ideas fails here, the prompts on
  // disk still say Work, so the old registry is saved again and only then is the file moved back.
  // If the registry can't be restored, it still says Ideas, so the file stays where the rename put
  // it and the failure is logged. Either way the caller gets the error of the library save, not
  // that of the restore.
  if (auto saved = store::save_library(app, *library); !saved) {
    if (auto restored = store::save_config(app, backup); !restored)
      platform::log::warn(kLogTarget, "rename_pack: couldn't put the registry back: " + restored.error());
    else if (moved)
      (void)packs::move_pack_file_back(*moved);
    return std::unexpected(std::move(saved.error()));
  }

  (void)packs::sync_pack_files(app, *library);
  if (caller != state::kManagerWindow) events::emit_snippets_changed(app);
  // The library is moved out only here, after the pass over the pack files has used it. The
  // revision is read while the lock is still held, so it belongs to the library returned with it.
  return store::LibraryReply{std::move(*library), store::library_revision(app)};
}

// ---- command rows ---------------------------------------------------------------------

CommandResult add_pack_command(const Call& call) {
  return with_args(
      call, [&](std::string name) { return reply_pack_registry(add_pack(call.app, name)); }, arg::String{"name"});
}

CommandResult delete_pack_command(const Call& call) {
  return with_args(
      call, [&](std::string name) { return reply_pack_registry(delete_pack(call.app, name)); }, arg::String{"name"});
}

CommandResult rename_pack_command(const Call& call) {
  return with_args(
      call,
      [&](std::string from, std::string to) {
        // The window label goes along as the caller, which decides whether the manager is sent the
        // event.
        return reply_library(rename_pack(call.app, call.window_label, from, to));
      },
      arg::String{"from"}, arg::String{"to"});
}

}  // namespace vellumo::commands
