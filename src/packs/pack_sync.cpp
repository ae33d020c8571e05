#include "packs/pack_sync.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/registry.hpp"
#include "platform/log.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_mark.hpp"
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

// A 64-bit digest of a sequence of byte strings, 16 bytes a step in two lanes. A step
// maps the lane's state one to one for a given input word, so two sequences that
// differ in a single word can never meet; each string is closed with its length, so
// that no two different sequences run together the same way. Not meant to stand up
// to inputs made to collide: it only tells whether a pack's prompts changed.
class Digest {
 public:
  void add(std::string_view piece) {
    const char* p = piece.data();
    std::size_t left = piece.size();
    for (; left >= 16; p += 16, left -= 16) {
      a_ = step(a_, word(p));
      b_ = step(b_, word(p + 8));
    }
    char tail[16] = {};
    std::memcpy(tail, p, left);
    a_ = step(a_, word(tail));
    b_ = step(b_, word(tail + 8) ^ (static_cast<std::uint64_t>(piece.size()) << 4));
  }
  void add(std::uint64_t number) { a_ = step(a_, number); }
  std::uint64_t value() const { return step(a_, b_) ^ b_; }

 private:
  static std::uint64_t word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static std::uint64_t step(std::uint64_t state, std::uint64_t w) {
    return std::rotl((state ^ w) * 0x9E3779B97F4A7C15u, 31);
  }
  std::uint64_t a_ = 0x243F6A8885A308D3u;
  std::uint64_t b_ = 0x13198A2E03707344u;
};

// The digest of everything a pack file is rendered from: the pack's name and, in
// order, each prompt's group, tags, text and title.
std::uint64_t pack_digest(std::string_view name, std::span<const store::Snippet* const> prompts) {
  Digest digest;
  digest.add(name);
  for (const store::Snippet* s : prompts) {
    digest.add(s->group);
    digest.add(s->tags.size());
    for (const auto& tag : s->tags) digest.add(tag);
    digest.add(s->text);
    digest.add(s->title);
  }
  return digest.value();
}

// The file's mark for `digest`, when lstat finds a regular file there.
std::optional<state::PackFileMark> mark_of(const fs::path& file, std::uint64_t digest) {
  auto mark = store::file_mark(file);
  if (!mark) return std::nullopt;
  return state::PackFileMark{digest, *mark};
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

  // A file whose mark still matches holds what it would be rendered to: its prompts
  // have the same digest, and nothing has touched the file since. Only the files of
  // this pass keep their marks.
  auto marks = app.state().pack_file_marks.with([](auto& held) { return std::exchange(held, {}); });
  std::unordered_map<std::string, state::PackFileMark> kept;

  // Files whose copy could not be kept at a restore hold prompts no library has.
  const auto held = app.state().held_pack_files.with([](const std::vector<state::FileId>& files) { return files; });
  auto is_held = [&](const fs::path& file) {
    if (held.empty()) return false;
    const auto mark = store::file_mark(file);
    return mark && std::ranges::find(held, state::FileId{mark->device, mark->inode}) != held.end();
  };

  const fs::path folder = store::packs_dir(app);
  std::vector<std::string> failures;
  for (const auto& entry : config->packs) {
    if (entry.path.empty()) continue;
    const fs::path file = absolute_pack_path(folder, entry.path);
    if (is_held(file)) continue;

    const auto found = by_pack.find(entry.name);
    const std::span<const store::Snippet* const> prompts =
        found == by_pack.end() ? std::span<const store::Snippet* const>() : found->second;
    if (prompts.empty() && !holds_only_drafts(file)) continue;

    const std::uint64_t digest = pack_digest(entry.name, prompts);
    auto before = mark_of(file, digest);
    const auto marked = marks.find(file.native());
    if (before && marked != marks.end() && marked->second == *before) {
      kept.insert(marks.extract(marked));
      continue;
    }

    const std::string wanted = render_pack_file_from(entry.name, prompts);
    auto current = store::read_file_bytes(file);
    if (!current || *current != wanted) {
      // What the user put there by hand and no library holds is kept before it goes.
      if (current && !current->empty() && !reads_as_pack_file(*current)) {
        auto copy = keep_copy_in_deleted(app, file, *current);
        if (!copy) {
          failures.push_back(store::read_failure(file, "couldn't keep a copy of what it holds: " + copy.error()));
          continue;
        }
        platform::log::warn(kPacksLogTarget, store::path_text(file) + " did not read as a pack file; a copy is kept in " +
                                                 store::path_text(*copy));
      }
      if (auto written = store::write_atomic(file, wanted, app.clock()); !written) {
        failures.push_back(store::read_failure(file, written.error()));
        continue;
      }
      before = mark_of(file, digest);
    }
    // Marked only once its times are settled; until then the next pass compares again.
    if (before && store::settled(before->file)) kept.insert_or_assign(file.native(), *before);
  }
  app.state().pack_file_marks.with([&](auto& held) { held = std::move(kept); });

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
