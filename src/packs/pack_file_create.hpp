#pragma once
// Giving packs their files. Each registered pack has, as a rule, one JSON file in the
// packs folder named after it (pack_file_stem, then "-2", "-3", ... when taken). A
// file already there that carries the same pack name and that no registry entry uses
// is taken over instead of making a second one. Callers hold the store lock (the
// set-up routine runs before any command, without it).
//
// Taking over a file: when the file holds prompts that the library does not have for
// that pack, a copy of it is kept in the "deleted" folder first, because the next
// pass over the pack files rewrites it from the library and would otherwise drop
// them. If that copy cannot be made, the file is not taken over and the creation
// fails (it is tried again on the next pass).
//
// Before a file that does not read as a pack file is rewritten, or one that holds
// prompts the library lacks is taken over by a restore, a copy of it is kept the same
// way (keep_copy_in_deleted).
//
// Warnings go to the log under "vellumo_lib::packs".
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "store/config.hpp"
#include "store/normalize_library.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs {

// The default pack: normalize_library, applied by load_library to every library it
// reads, gives a prompt without a pack "Starter" (ids beginning "starter-") or
// "My prompts". It lives in the store, which runs it on every load.
using store::normalize_library;

inline constexpr const char* kPacksLogTarget = "vellumo_lib::packs";

// The folder of retired pack files inside the packs folder.
std::filesystem::path deleted_dir(const std::filesystem::path& packs_folder);

// The absolute path of the pack's file: a new file holding the name and no prompts,
// or an existing file of that pack name taken over unchanged. Paths of the registry
// in config.json are never chosen (when it cannot be loaded, none counts as taken).
// Fails with "<path>: <reason>". The registry is not changed: the caller stores
// relative_pack_path of the result in the pack's entry. `library` (when given)
// decides whether a taken-over file needs its copy; otherwise it is loaded if needed.
std::expected<std::filesystem::path, std::string> create_pack_file(const state::AppHandle& app, std::string_view name,
                                                                   const store::Library* library = nullptr);

// Every registry entry, and every pack of the library's prompts (untouched drafts
// aside), gets an entry with a file: new entries are appended, entries without a file
// get one; an entry that has a path is left alone (whether the file still exists is
// not looked at). A file that cannot be made is logged ("couldn't create the file for
// pack "<name>": <reason>"); the entry then keeps an empty path and the next pass
// tries again. On a change, config.json is saved (a failure is logged as "couldn't
// save the pack registry to config.json: <reason>"); `config` keeps the changes
// either way. While config_locked is set, nothing is done at all.
void ensure_pack_files(const state::AppHandle& app, store::Config& config, const store::Library& library);

// Copies a pack file's `bytes` into the packs folder's "deleted" folder, under the file's
// own stem (then "-2", ...), never replacing; a copy there with the same bytes is
// used instead of making another. The copy's path, or "<path>: <reason>".
std::expected<std::filesystem::path, std::string> keep_copy_in_deleted(const state::AppHandle& app,
                                                                       const std::filesystem::path& file,
                                                                       std::string_view bytes);

// Keeps such a copy of `file`, the file of pack `name`, when it holds a prompt (other
// than a draft) that `library` lacks in that pack, anything in "prompts" that is no
// prompt, or bytes that do not read as a pack file. The copy's path when one was made,
// or "<path>: <reason>" when the file could not be read or copied.
std::expected<std::optional<std::filesystem::path>, std::string> keep_copy_if_beyond(
    const state::AppHandle& app, const std::filesystem::path& file, std::string_view name,
    const store::Library& library);

// The start-up check: loads config.json and the library and runs ensure_pack_files;
// does nothing when either cannot be loaded. While snippets.json does not exist yet
// (a first start), the built-in library's packs are written out whole
// (sync_pack_files), not as empty files.
void ensure_pack_files_at_start(const state::AppHandle& app);

}  // namespace vellumo::packs
