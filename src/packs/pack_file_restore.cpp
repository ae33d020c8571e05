#include "packs/pack_file_restore.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/registry.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_mark.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

// The pack an import gives a file that names none.
constexpr std::string_view kImportedPack = "Imported";

struct PackFile {
  std::string pack;
  fs::path file;
};

// The registry's files in its order, then the other ".json" files at the top of the
// packs folder by name.
std::vector<PackFile> pack_files(const state::AppHandle& app) {
  const fs::path folder = store::packs_dir(app);
  std::vector<PackFile> files;
  std::vector<std::string> registered;
  if (auto config = store::load_config(app)) {
    for (const auto& entry : config->packs) {
      if (entry.path.empty()) continue;
      const fs::path file = absolute_pack_path(folder, entry.path);
      if (std::ranges::find(registered, file.native()) != registered.end()) continue;
      registered.push_back(file.native());
      files.push_back({entry.name, file});
    }
  }
  std::vector<fs::path> others;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json" || !it->is_regular_file(ec)) continue;
    if (std::ranges::find(registered, it->path().native()) == registered.end()) others.push_back(it->path());
  }
  std::ranges::sort(others);
  for (auto& file : others) {
    std::string pack = read_pack_name(file).value_or("");
    if (is_blank(pack)) pack = kImportedPack;
    files.push_back({std::move(pack), std::move(file)});
  }
  return files;
}

// The prompts of a pack file in its order, drafts and entries that are no prompt left
// out; none when it does not read as a pack file.
std::vector<PackEntry> file_prompts(const fs::path& file) {
  auto bytes = store::read_text_file(file);
  if (!bytes) return {};
  auto value = json::parse(store::skip_byte_order_mark(*bytes));
  const json::Value* prompts = value ? value->find("prompts") : nullptr;
  const json::Array* list = prompts ? prompts->if_array() : nullptr;
  if (!list) return {};
  std::vector<PackEntry> entries;
  for (const auto& element : *list) {
    if (is_draft_entry(element)) continue;
    if (auto entry = read_pack_entry(element)) entries.push_back(std::move(*entry));
  }
  return entries;
}

PackEntry entry_of(const store::Snippet& s) { return PackEntry{s.group, s.tags, s.text, s.title}; }

// A new prompt id in the form the pages give one (a random UUID, version 4).
std::string new_prompt_id() {
  static thread_local std::mt19937_64 bits{[] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }()};
  std::uint64_t high = bits(), low = bits();
  high = (high & ~std::uint64_t{0xF000}) | 0x4000;                          // version 4
  low = (low & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// A prompt as a file's prompt is matched: its pack and its entry.
using PromptKey = std::pair<std::string, PackEntry>;
struct KeyOrder {
  bool operator()(const PromptKey& a, const PromptKey& b) const {
    return std::tie(a.first, a.second.title, a.second.text, a.second.group, a.second.tags) <
           std::tie(b.first, b.second.title, b.second.text, b.second.group, b.second.tags);
  }
};

}  // namespace

store::RestoredLibrary PackFileRestorer::restore(const state::AppHandle& app, store::Library kept, bool seed) {
  std::vector<std::pair<PackFile, std::vector<PackEntry>>> read;
  for (auto& file : pack_files(app)) {
    auto entries = file_prompts(file.file);
    if (!entries.empty()) read.emplace_back(std::move(file), std::move(entries));
  }

  store::RestoredLibrary restored;
  // How many kept prompts answer for each file prompt (each answers once, and stays
  // where it is), and the built-in prompts a file's prompt may take.
  std::map<PromptKey, std::size_t, KeyOrder> held;
  std::map<PromptKey, std::vector<store::Snippet>, KeyOrder> built_in;
  if (seed) {
    // A built-in pack whose files hold prompts is as those files have it; the others
    // start as the seed gives them.
    auto has_file = [&](const std::string& pack) {
      return std::ranges::any_of(read, [&](const auto& r) { return r.first.pack == pack; });
    };
    for (auto& s : store::seed_library()) {
      if (has_file(s.pack))
        built_in[{s.pack, entry_of(s)}].push_back(std::move(s));
      else
        kept.push_back(std::move(s));
    }
  }
  for (const auto& s : kept) ++held[{s.pack, entry_of(s)}];
  restored.library = std::move(kept);

  for (auto& [file, entries] : read) {
    std::size_t added = 0;
    for (auto& entry : entries) {
      const PromptKey key{file.pack, entry};
      if (auto h = held.find(key); h != held.end() && h->second > 0) {
        --h->second;
        continue;
      }
      ++added;
      if (auto b = built_in.find(key); b != built_in.end() && !b->second.empty()) {
        restored.library.push_back(std::move(b->second.front()));
        b->second.erase(b->second.begin());
        continue;
      }
      store::Snippet s;
      s.id = new_prompt_id();
      s.title = std::move(entry.title);
      s.text = std::move(entry.text);
      s.tags = std::move(entry.tags);
      s.pack = file.pack;
      s.group = std::move(entry.group);
      restored.library.push_back(std::move(s));
    }
    if (added > 0) restored.sources.push_back({store::path_text(file.file), added});
  }
  return restored;
}

store::KeptPackFiles PackFileRestorer::keep_what_is_missing(const state::AppHandle& app,
                                                            const store::Library& library) {
  store::KeptPackFiles kept;
  auto config = store::load_config(app);
  if (!config) return kept;
  const fs::path folder = store::packs_dir(app);
  std::vector<state::FileId> held;
  for (const auto& entry : config->packs) {
    if (entry.path.empty()) continue;
    const fs::path file = absolute_pack_path(folder, entry.path);
    // A file that is not there holds nothing a rewrite could lose.
    const auto mark = store::file_mark(file);
    if (!mark) continue;
    auto copy = keep_copy_if_beyond(app, file, entry.name, library);
    if (!copy) {
      kept.failures.push_back(store::path_text(file) + " (" + copy.error() + ")");
      held.push_back({mark->device, mark->inode});
    } else if (*copy) {
      kept.copies.push_back(store::path_text(**copy));
    }
  }
  if (!held.empty())
    app.state().held_pack_files.with(
        [&](std::vector<state::FileId>& files) { files.insert(files.end(), held.begin(), held.end()); });
  return kept;
}

std::shared_ptr<store::LibraryRestorer> make_pack_file_restorer() { return std::make_shared<PackFileRestorer>(); }

}  // namespace vellumo::packs
