#pragma once
// The pack registry (the `packs` list of config.json) as values: finding entries,
// adding them, ordering them, and the stored and shown forms of their file paths.
// Entries are found by exact name (byte for byte); the registry keeps its order and
// new entries go to the end with `locked` false, an empty path and no colour. Nothing
// here touches a file: callers load and save config.json under the store lock.
//
// The path forms live in the store, which applies them on every settings load; they
// are brought into this namespace so that the registry's whole interface is here.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/config.hpp"
#include "store/pack_paths.hpp"

namespace vellumo::packs {

// relative_pack_path(packs folder, path): the stored form of a file path.
// absolute_pack_path(packs folder, stored): a stored path made absolute (empty stays empty).
// relink_pack_paths(config, packs folder): every path to its stored form; true on a change.
// absolute_pack_paths(config, packs folder): the record with absolute paths (replies).
using store::absolute_pack_path;
using store::absolute_pack_paths;
using store::relative_pack_path;
using store::relink_pack_paths;

// A new entry: not locked, no colour, the given stored path (empty: no file yet).
store::PackMeta new_pack_entry(std::string name, std::string path = {});

// The absolute path texts of the entries that have a file, in registry order.
std::vector<std::string> resolve_pack_paths(std::span<const store::PackMeta> registry,
                                            const std::filesystem::path& packs_folder);

// The first entry named exactly `name`, or nullptr.
store::PackMeta* find_pack(std::vector<store::PackMeta>& registry, std::string_view name);
const store::PackMeta* find_pack(std::span<const store::PackMeta> registry, std::string_view name);

// The first entry named exactly `name`; a new entry (not locked, no file, no colour)
// is appended when there is none. The reference is valid until the registry changes.
store::PackMeta& find_or_append_pack(std::vector<store::PackMeta>& registry, std::string_view name);

// The user's order: for each of `names` in turn, the first entry still unplaced with
// exactly that name; then every other entry in its old order. Unknown names are
// skipped; a name given twice places a second entry of that name only if there is one.
std::vector<store::PackMeta> arrange_registry(std::vector<store::PackMeta> registry,
                                              std::span<const std::string> names);

}  // namespace vellumo::packs
