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
// After a recovery: an unreadable snippets.json was moved aside and the library starts
// empty, so the next pass over the pack files would rewrite every pack file that gets
// a prompt from that library and drop the prompts the file held. Before the notice
// that announces the recovery, each registered pack file that holds prompts (other
// than untouched drafts) is copied to "deleted" the same way, and the notice names
// the copies, which Import from file brings back. A file whose copy cannot be made is
// held: no pass writes it for the rest of the launch.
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

// The copies kept of the registry's pack files after a recovery (see above), and the
// files that could not be copied, which are held. load_library calls it through
// AppState::keep_pack_files_on_recovery, which the set-up sets.
state::KeptPackFiles keep_pack_files_after_recovery(const state::AppHandle& app);

// The start-up check: loads config.json and the library and runs ensure_pack_files;
// does nothing when either cannot be loaded. While snippets.json does not exist yet
// (a first start), the built-in library's packs are written out whole
// (sync_pack_files), not as empty files.
void ensure_pack_files_at_start(const state::AppHandle& app);

}  // namespace vellumo::packs
