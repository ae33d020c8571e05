/*
 * Carries the deletion or renaming of a pack over to its file and to the records in memory. A
 * rename goes in a fixed order: rename_pack_records first, then move_pack_file_for_rename, which
 * looks the entry up by its new name, and move_pack_file_back with the returned pair if the move
 * must be undone. Retiring stands apart and needs only a stored path. Nothing here saves the
 * registry or the library; that is left to the caller.
 */
#include "packs/pack_lifecycle.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <expected>
#include <system_error>

#include "packs/file_moves.hpp"
#include "packs/file_naming.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/registry.hpp"
#include "platform/log.hpp"
#include "store/file_calls.hpp"
#include "store/os_error.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

// stat follows symbolic links, so a link to a regular file counts. A path that cannot be examined
// counts as not regular.
bool is_regular(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_single_component(const fs::path& path) {
  // "a.json" passes; "sub/a.json" has two components, and "/" has one but no file name.
  auto it = path.begin();
  return it != path.end() && ++it == path.end() && path.has_filename();
}

// Whether `file_stem` is a name create_pack_file gives a pack whose stem is `stem`:
// the stem itself, or the stem, "-" and digits (the stem cut to fit, as the search
// cuts it, also counts).
bool carries_stem(std::string_view file_stem, std::string_view stem) {
  if (file_stem == stem) return true;
  // The last dash is the one that counts, since a stem may hold dashes itself: "my-pack-3" splits
  // into "my-pack" and "3". "work-" and "work-2b" are refused.
  const auto dash = file_stem.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == file_stem.size()) return false;
  const auto digits = file_stem.substr(dash + 1);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const auto prefix = file_stem.substr(0, dash);
  if (prefix == stem) return true;
  // The room left for a long stem depends on the whole ending, so that is rebuilt first,
  // "-12.json" for the digits 12, and the stem is cut against it.
  std::string suffix = "-";
  suffix += digits;
  suffix += ".json";
  return prefix == fit_file_stem(stem, suffix);
}

void warn(std::string line) { platform::log::warn(kPacksLogTarget, line); }

}  // namespace

std::optional<fs::path> retire_pack_file(const fs::path& packs_folder, const std::string& stored_path) {
  const fs::path file = absolute_pack_path(packs_folder, stored_path);
  // Checked before the folder is made, so a pack without a file leaves no empty "deleted" folder
  // behind.
  if (file.empty() || !is_regular(file)) return std::nullopt;

  const fs::path deleted = deleted_dir(packs_folder);
  std::error_code ec;
  fs::create_directories(deleted, ec);
  if (ec) {
    warn("couldn't retire " + store::path_text(file) + ": " + store::os_error_text(ec.value()));
    return std::nullopt;
  }
  const std::string stem = store::path_text(file.stem());
  auto moved = move_to_free_name(file, [&] { return free_json_path(deleted, stem); });
  if (!moved) {
    warn("couldn't retire " + store::path_text(file) + ": " + moved.error());
    return std::nullopt;
  }
  return *moved;
}

// `from` must not view a name inside the registry or a pack inside the library: those strings are
// overwritten while it is still being compared.
void rename_pack_records(std::vector<store::PackMeta>& registry, store::Library& library, std::string_view from,
                         std::string_view to) {
  bool found = false;
  for (auto& entry : registry) {
    if (entry.name != from) continue;
    entry.name = std::string(to);
    found = true;
  }
  if (!found) registry.push_back(new_pack_entry(std::string(to)));
  for (auto& prompt : library)
    if (prompt.pack == from) prompt.pack = std::string(to);
}

std::optional<PackFileMove> move_pack_file_for_rename(std::vector<store::PackMeta>& registry,
                                                      const fs::path& packs_folder, std::string_view from,
                                                      std::string_view to) {
  const std::string from_stem = pack_file_stem(from);
  const std::string to_stem = pack_file_stem(to);
  // Different names can share a stem, and then the current file name already fits.
  if (from_stem == to_stem) return std::nullopt;

  store::PackMeta* entry = find_pack(registry, to);
  if (!entry || entry->path.empty()) return std::nullopt;
  const fs::path stored(entry->path);
  // A file stored by absolute path or in a subfolder stays where it is.
  if (stored.is_absolute() || !is_single_component(stored)) return std::nullopt;
  if (stored.extension() != ".json") return std::nullopt;
  if (!carries_stem(store::path_text(stored.stem()), from_stem)) return std::nullopt;
  const fs::path file = packs_folder / stored;
  if (!is_regular(file)) return std::nullopt;

  // With stems "work" and "plans", "work-2.json" becomes "plans.json", or "plans-2.json" when that
  // is taken.
  auto moved = move_to_free_name(file, [&] { return free_json_path(packs_folder, to_stem); });
  if (!moved) {
    std::string line = "couldn't rename " + store::path_text(file) + " for pack \"";
    line += to;
    line += "\": " + moved.error();
    warn(std::move(line));
    return std::nullopt;
  }
  entry->path = relative_pack_path(packs_folder, *moved);
  return PackFileMove{file, *moved};
}

// Moves the file only. The path stored in the registry entry still names the new place until the
// caller puts it back.
std::expected<void, std::string> move_pack_file_back(const PackFileMove& move) {
  if (store::rename_without_replacing(move.to.c_str(), move.from.c_str()) == 0) return {};
  return std::unexpected(store::os_error_text(errno));
}

}  // namespace vellumo::packs
