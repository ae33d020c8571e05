#include "packs/pack_sync.hpp"

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/reader.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/registry.hpp"
#include "platform/log.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/library_store.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

// A file of a pack without prompts may be emptied only when its "prompts" list holds
// one or more entries and every one of them is an untouched draft; anything else in
// it (real prompts, or a file that does not read) is the user's and stays.
bool holds_only_drafts(const fs::path& file) {
  auto bytes = store::read_file_bytes(file);
  if (!bytes) return false;
  auto value = json::parse(store::skip_byte_order_mark(*bytes));
  if (!value) return false;
  const json::Value* prompts = value->find("prompts");
  const json::Array* list = prompts ? prompts->if_array() : nullptr;
  if (!list || list->empty()) return false;
  for (const auto& element : *list)
    if (!is_draft_entry(element)) return false;
  return true;
}

std::string write_failed_message(std::size_t count, const fs::path& folder, const std::string& first) {
  return "Couldn't write " + std::to_string(count) + " pack file(s) under " + store::path_text(folder) + " (" + first +
         "). Your prompts are safe in the library; the pack files are out of date until the folder can be "
         "written to.";
}

}  // namespace

std::optional<store::Config> sync_pack_files(const state::AppHandle& app, const store::Library& library) {
  auto config = store::load_config(app);
  if (!config) return std::nullopt;
  ensure_pack_files(app, *config, library);

  // The prompts of each pack, found in one pass over the library.
  std::unordered_map<std::string_view, std::vector<const store::Snippet*>> by_pack;
  for (const auto& s : library) by_pack[s.pack].push_back(&s);

  const fs::path folder = store::packs_dir(app);
  std::vector<std::string> failures;
  for (const auto& entry : config->packs) {
    if (entry.path.empty()) continue;
    const fs::path file = absolute_pack_path(folder, entry.path);

    const auto found = by_pack.find(entry.name);
    const std::span<const store::Snippet* const> prompts =
        found == by_pack.end() ? std::span<const store::Snippet* const>() : found->second;
    if (prompts.empty() && !holds_only_drafts(file)) continue;
    const std::string wanted = render_pack_file_from(entry.name, prompts);

    auto current = store::read_file_bytes(file);
    if (current && *current == wanted) continue;
    if (auto written = store::write_atomic(file, wanted, app.clock()); !written)
      failures.push_back(store::read_failure(file, written.error()));
  }

  for (const auto& failure : failures) platform::log::warn(kPacksLogTarget, "pack file not written: " + failure);
  if (!failures.empty() && !app.state().pack_write_notice_shown.exchange(true))
    store::push_notice(app, "pack-write-failed", write_failed_message(failures.size(), folder, failures.front()));
  return std::optional<store::Config>(std::move(*config));
}

std::expected<std::vector<store::PackMeta>, std::string> packs_reply(const state::AppHandle& app) {
  std::optional<store::Config> config;
  if (auto library = store::load_library(app)) config = sync_pack_files(app, *library);
  if (!config) {
    auto loaded = store::load_config(app);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    config = std::move(*loaded);
  }
  return absolute_pack_paths(std::move(*config), store::packs_dir(app)).packs;
}

}  // namespace vellumo::packs
