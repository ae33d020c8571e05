#pragma once
// The file side of deleting and renaming a pack: retiring its file into the
// "deleted" folder, moving it to a name made from the new pack name, and moving it
// back when the rename cannot be saved. No move ever replaces an existing file
// (file_moves.hpp); retired files are never deleted or moved back by the program.
// Callers hold the store lock. Warnings go to "vellumo_lib::packs".
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/config.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs {

// Moves the file of a removed registry entry (its stored path) into the "deleted"
// folder under its own stem: "<stem>.json", or "<stem>-2.json", ... when taken. A
// missing file or one that is not a regular file is skipped silently; a folder or
// move that fails is logged ("couldn't retire <path>: <reason>") and the file stays.
// The new path when the file was moved.
std::optional<std::filesystem::path> retire_pack_file(const std::filesystem::path& packs_folder,
                                                      const std::string& stored_path);

// The registry and library side of renaming: every entry named exactly `from` takes
// `to` (an entry for `to` is appended when none had `from`: the pack lived only in
// the library), and so does the `pack` of every prompt of `from`.
void rename_pack_records(std::vector<store::PackMeta>& registry, store::Library& library, std::string_view from,
                         std::string_view to);

// A file moved by a rename, so that it can be moved back.
struct PackFileMove {
  std::filesystem::path from;
  std::filesystem::path to;
  bool operator==(const PackFileMove&) const = default;
};

// After rename_pack_records: moves the file of the first entry named `to` to a name
// made from `to` (free_json_path of its stem) and stores the new path in the entry.
// Only a file that carries a name made for `from` moves: the stems of the two names
// differ, and the entry's path is a bare "<stem of from>.json" or
// "<stem of from>-<digits>.json" naming an existing regular file in the packs folder.
// A failed move is logged ("couldn't rename <path> for pack "<to>": <reason>") and the
// entry keeps its path. The move made, if any.
std::optional<PackFileMove> move_pack_file_for_rename(std::vector<store::PackMeta>& registry,
                                                      const std::filesystem::path& packs_folder, std::string_view from,
                                                      std::string_view to);

// Puts a moved file back at its old name, unless something has taken that name in
// the meantime (then it stays where it is). Fails with the operating-system text.
std::expected<void, std::string> move_pack_file_back(const PackFileMove& move);

}  // namespace vellumo::packs
