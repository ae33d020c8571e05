#include "migrations/data_folder_move.hpp"

#include <unistd.h>

#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json/reader.hpp"
#include "migrations/older_folders.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::migrations {
namespace {

// The parts of a path that name something: repeated separators and "." say nothing.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path)
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

// What follows `base` in `path` when `path` is `base` or lies inside it; nullopt
// otherwise. "/data/app.prompt2" is not inside "/data/app.prompt".
std::optional<std::filesystem::path> rest_within(const std::filesystem::path& path,
                                                 const std::filesystem::path& base) {
  const auto parts = components(path);
  const auto base_parts = components(base);
  if (base_parts.empty() || parts.size() < base_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < base_parts.size(); ++i)
    if (parts[i] != base_parts[i]) return std::nullopt;
  std::filesystem::path rest;
  for (std::size_t i = base_parts.size(); i < parts.size(); ++i) rest /= parts[i];
  return rest;
}

using Step = std::expected<void, std::string>;

Step fail_with(int code) { return std::unexpected(store::os_error_text(code)); }

// Renames one entry into the current folder unless an entry of that name is there.
// The rename itself refuses to replace, so an entry that appears in between is safe too.
Step move_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (store::rename_without_replacing(from.c_str(), to.c_str()) == 0 || errno == EEXIST) return {};
  return fail_with(errno);
}

Step move_entries(const std::filesystem::path& from_dir, const std::filesystem::path& to_dir) {
  std::error_code ec;
  std::filesystem::create_directories(to_dir, ec);
  if (ec) return fail_with(ec.value());

  // The whole listing first: renaming entries out of a folder while reading it may
  // make the system skip or repeat names.
  std::vector<std::filesystem::path> names;
  std::filesystem::directory_iterator it(from_dir, ec);
  if (ec) return fail_with(ec.value());
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename());
  if (ec) return fail_with(ec.value());

  for (const auto& name : names)
    if (auto moved = move_entry(from_dir / name, to_dir / name); !moved) return moved;
  return {};
}

// The settings now in the current folder still name pack files in the old one.
Step rebase_moved_settings(const state::AppHandle& app, const std::filesystem::path& old_dir,
                           const std::filesystem::path& new_dir) {
  const auto path = store::config_path(app);
  auto text = store::read_text_file(path);
  if (!text) return {};
  // A byte-order mark is skipped as load_config skips it; otherwise such a file would
  // keep pointing into the folder that was just emptied.
  const std::string_view json_text = store::skip_byte_order_mark(*text);
  auto config = store::deserialize_config(json_text);
  if (!config) return {};
  if (!rebase_pack_paths(*config, old_dir, new_dir)) return {};
  // The record is written whole, hotkey included. A file without one meant the old
  // default, and the hotkey pin that follows only fills in a missing key, so the
  // rewrite must not turn the absence into the new default.
  if (auto value = json::parse(json_text); value && value->is_object() && !value->find("hotkey"))
    config->hotkey = store::kOldDefaultHotkey;
  return store::write_atomic(path, store::config_file_form(*config), app.clock());
}

}  // namespace

bool rebase_pack_paths(store::Config& config, const std::filesystem::path& old_dir,
                       const std::filesystem::path& new_dir) {
  const auto old_packs = old_dir / "packs";
  bool changed = false;
  for (auto& pack : config.packs) {
    const std::filesystem::path path(pack.path);
    if (auto rest = rest_within(path, old_packs); rest && !rest->empty()) {
      pack.path = store::path_text(*rest);
      changed = true;
    } else if (auto inside = rest_within(path, old_dir)) {
      pack.path = store::path_text(inside->empty() ? new_dir : new_dir / *inside);
      changed = true;
    }
  }
  return changed;
}

bool move_data_folder(const state::AppHandle& app) {
  const auto current = store::data_dir(app);
  const auto previous = previous_data_dir(app);
  if (previous.empty()) return true;
  std::error_code ec;
  if (!std::filesystem::is_directory(previous, ec)) return true;

  Step moved = move_entries(previous, current);
  if (moved) moved = rebase_moved_settings(app, previous, current);
  if (!moved) {
    store::push_notice(app, "data-dir-move-failed",
                       "Couldn't move the library from " + store::path_text(previous) + " to " +
                           store::path_text(current) + " (" + moved.error() +
                           "). It is still in the old folder \u2014 copy its contents over by hand.");
    return false;
  }
  // Only an empty folder goes; entries that stayed behind keep it, and that is fine.
  ::rmdir(previous.c_str());
  return true;
}

bool old_folder_has_library(const state::AppHandle& app) {
  const auto previous = previous_data_dir(app);
  if (previous.empty()) return false;
  return entry_exists(previous / "snippets.json", /*unknown_exists=*/false) &&
         !entry_exists(store::library_path(app), /*unknown_exists=*/false);
}

}  // namespace vellumo::migrations
