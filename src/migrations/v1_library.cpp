#include "migrations/v1_library.hpp"

#include <set>
#include <string>

#include "migrations/older_folders.hpp"
#include "platform/log.hpp"
#include "store/data_dir.hpp"
#include "store/library_store.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::migrations {
namespace {

// A plain copy in effect, but written the way every file of the program is written:
// whole or not at all, and private to the user.
void copy_v1_settings(const state::AppHandle& app, const std::filesystem::path& oldest) {
  const auto from = oldest / "config.json";
  const auto to = store::config_path(app);
  if (entry_exists(to, /*unknown_exists=*/true) || !entry_exists(from, /*unknown_exists=*/false)) return;

  auto bytes = store::read_file_bytes(from);
  std::string error;
  if (!bytes) {
    error = bytes.error().reason;
  } else if (auto written = store::write_atomic(to, *bytes, app.clock()); !written) {
    error = written.error();
  }
  if (!error.empty())
    platform::log::warn(kLogTarget, "v1 migration: couldn't copy " + store::path_text(from) + ": " + error);
}

// The old library as far as it can be read; an unreadable one counts as empty and is
// left as it is.
store::Library read_v1_library(const std::filesystem::path& path) {
  auto text = store::read_text_file(path);
  if (!text) return {};
  auto library = store::deserialize_snippet_list(*text);
  if (!library) return {};
  return std::move(*library);
}

void merge_v1_prompts(const state::AppHandle& app, const std::filesystem::path& oldest) {
  const auto from = oldest / "snippets.json";
  if (entry_exists(store::library_path(app), /*unknown_exists=*/true) ||
      !entry_exists(from, /*unknown_exists=*/false))
    return;

  store::Library merged = store::seed_library();
  std::set<std::string, std::less<>> seed_ids;
  for (const auto& snippet : merged) seed_ids.insert(snippet.id);
  // An old prompt whose id a built-in prompt already has would be listed twice, and
  // every edit by id would reach only the first of the two.
  for (auto& snippet : drop_sample_snippets(read_v1_library(from)))
    if (!seed_ids.contains(snippet.id)) merged.push_back(std::move(snippet));

  if (auto saved = store::save_library(app, merged); !saved)
    platform::log::error(kLogTarget, "v1 migration: couldn't write the merged library: " + saved.error());
}

}  // namespace

store::Library drop_sample_snippets(store::Library library) {
  std::erase_if(library, [](const store::Snippet& s) { return s.id.starts_with("sample-"); });
  return library;
}

void merge_v1_library(const state::AppHandle& app) {
  const auto oldest = oldest_data_dir(app);
  if (oldest.empty()) return;
  copy_v1_settings(app, oldest);
  merge_v1_prompts(app, oldest);
}

}  // namespace vellumo::migrations
