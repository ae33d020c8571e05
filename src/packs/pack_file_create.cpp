#include "packs/pack_file_create.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "json/reader.hpp"
#include "packs/file_moves.hpp"
#include "packs/file_naming.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/pack_sync.hpp"
#include "packs/registry.hpp"
#include "platform/log.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/library_store.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

bool exists_entry(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether the pack file `bytes` holds a prompt (other than a draft) that the library
// does not have in pack `name`. Anything in "prompts" that is not a readable entry
// counts as such a prompt, and so does a file that holds bytes but does not read as a
// pack file: keeping a copy costs less than losing it.
bool holds_prompts_beyond(std::string_view bytes, const store::Library& library, std::string_view name) {
  auto value = json::parse(store::skip_byte_order_mark(bytes));
  const json::Value* prompts = value ? value->find("prompts") : nullptr;
  const json::Array* list = prompts ? prompts->if_array() : nullptr;
  if (!list) return !bytes.empty();
  const auto known = pack_export_entries(library, name);
  for (const auto& element : *list) {
    if (is_draft_entry(element)) continue;
    auto entry = read_pack_entry(element);
    if (!entry || std::find(known.begin(), known.end(), *entry) == known.end()) return true;
  }
  return false;
}

// A name found free may be created by someone else before our creation; then the
// search runs again and sees the new file like any other.
constexpr int kCreationAttempts = 100;

std::expected<fs::path, std::string> create_pack_file_among(const state::AppHandle& app, std::string_view name,
                                                            const std::vector<std::string>& taken,
                                                            const store::Library* library) {
  const fs::path folder = store::packs_dir(app);
  const std::string stem = pack_file_stem(name);
  std::string last_error;
  for (int attempt = 0; attempt < kCreationAttempts; ++attempt) {
    auto path = free_json_path_among(folder, stem, taken, name);
    if (!path) return std::unexpected(store::read_failure(folder / json_candidate_name(stem, 1), path.error()));

    if (exists_entry(*path)) {
      store::Library loaded;
      if (!library) {
        // An unreadable library has none of the file's prompts: the copy is kept.
        if (auto lib = store::load_library(app)) loaded = std::move(*lib);
        library = &loaded;
      }
      if (auto kept = keep_copy_if_beyond(app, *path, name, *library); !kept)
        return std::unexpected(std::move(kept.error()));
      return *path;
    }
    auto created = create_new_file(*path, render_pack_file(name, {}), app.clock());
    if (created) return *path;
    last_error = store::read_failure(*path, created.error().text);
    if (!created.error().name_taken) break;
  }
  return std::unexpected(std::move(last_error));
}

std::vector<std::string> registry_paths_on_disk(const state::AppHandle& app) {
  auto config = store::load_config(app);
  if (!config) return {};
  return resolve_pack_paths(config->packs, store::packs_dir(app));
}

void warn_creation_failed(std::string_view name, std::string_view error) {
  std::string line = "couldn't create the file for pack \"";
  line += name;
  line += "\": ";
  line += error;
  platform::log::warn(kPacksLogTarget, line);
}

}  // namespace

fs::path deleted_dir(const fs::path& packs_folder) { return packs_folder / "deleted"; }

std::expected<fs::path, std::string> create_pack_file(const state::AppHandle& app, std::string_view name,
                                                      const store::Library* library) {
  return create_pack_file_among(app, name, registry_paths_on_disk(app), library);
}

void ensure_pack_files(const state::AppHandle& app, store::Config& config, const store::Library& library) {
  if (app.state().config_locked) return;

  std::vector<std::string> names;
  auto listed = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  for (const auto& entry : config.packs)
    if (!listed(entry.name)) names.push_back(entry.name);
  for (const auto& prompt : library)
    if (!is_untouched_draft(prompt) && !listed(prompt.pack)) names.push_back(prompt.pack);

  const fs::path folder = store::packs_dir(app);
  std::optional<std::vector<std::string>> on_disk;  // loaded once, when a file is needed
  bool changed = false;
  for (const auto& name : names) {
    store::PackMeta* entry = find_pack(config.packs, name);
    if (entry && !entry->path.empty()) continue;

    // The paths of this pass's own new entries count as taken too: they are in
    // `config` before they reach config.json.
    if (!on_disk) on_disk = registry_paths_on_disk(app);
    std::vector<std::string> taken = *on_disk;
    for (auto& p : resolve_pack_paths(config.packs, folder)) taken.push_back(std::move(p));

    auto created = create_pack_file_among(app, name, taken, &library);
    if (!created) warn_creation_failed(name, created.error());
    std::string stored = created ? relative_pack_path(folder, *created) : std::string();

    if (entry) {
      if (!created) continue;
      entry->path = std::move(stored);
    } else {
      config.packs.push_back(new_pack_entry(name, std::move(stored)));
    }
    changed = true;
  }

  if (!changed) return;
  if (auto saved = store::save_config(app, config); !saved)
    platform::log::warn(kPacksLogTarget, "couldn't save the pack registry to config.json: " + saved.error());
}

std::expected<fs::path, std::string> keep_copy_in_deleted(const state::AppHandle& app, const fs::path& file,
                                                          std::string_view bytes) {
  const fs::path deleted = deleted_dir(store::packs_dir(app));
  const std::string stem = store::path_text(file.stem());
  // A copy with the same bytes already kept (by an earlier pass) is not made twice.
  for (int n = 1; n <= kFreeNameCandidates; ++n) {
    const fs::path candidate = deleted / json_candidate_name(stem, n);
    if (!exists_entry(candidate)) break;
    if (auto held = store::read_file_bytes(candidate); held && *held == bytes) return candidate;
  }
  std::error_code ec;
  fs::create_directories(deleted, ec);
  if (ec) return std::unexpected(store::read_failure(deleted, store::os_error_text(ec.value())));
  auto copy = create_at_free_name([&] { return free_json_path(deleted, stem); }, bytes, app.clock());
  if (!copy) return std::unexpected(store::read_failure(deleted, copy.error()));
  return std::move(*copy);
}

std::expected<std::optional<fs::path>, std::string> keep_copy_if_beyond(const state::AppHandle& app,
                                                                        const fs::path& file, std::string_view name,
                                                                        const store::Library& library) {
  auto bytes = store::read_file_bytes(file);
  if (!bytes) return std::unexpected(store::read_failure(file, bytes.error().reason));
  if (!holds_prompts_beyond(*bytes, library, name)) return std::nullopt;
  auto copy = keep_copy_in_deleted(app, file, *bytes);
  if (!copy) return std::unexpected(std::move(copy.error()));
  return std::optional<fs::path>(std::move(*copy));
}

void ensure_pack_files_at_start(const state::AppHandle& app) {
  auto config = store::load_config(app);
  if (!config) return;
  auto bytes = store::read_library_file(app);
  const bool built_in = !bytes && bytes.error().not_found;
  auto library = store::load_library(app, std::move(bytes));
  if (!library) return;
  // The built-in library is not written until the first save, and neither would its
  // packs' files be: they would hold no prompts while the windows show them.
  if (built_in) {
    (void)sync_pack_files(app, *library);
    return;
  }
  ensure_pack_files(app, *config, *library);
}

}  // namespace vellumo::packs
