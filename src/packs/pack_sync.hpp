#pragma once
// Keeping the pack files in step with the library. After every library save and
// before every reply of a pack command, sync_pack_files registers the packs the
// library uses (ensure_pack_files) and rewrites each registered file whose bytes
// would change. It never deletes a file, and never empties one that holds real
// prompts: a pack that has lost all its prompts keeps its file as it was, unless the
// file holds nothing but untouched "New prompt" drafts. Saving an unchanged library
// writes no file. A file the pass wrote or found in step is remembered (a digest of
// its prompts, its identity and times); while its prompts and the file both stay as
// they were, later passes neither render nor read it.
//
// Write failures never fail the caller (the library save before the pass stands):
// each is logged ("pack file not written: <path>: <reason>", "vellumo_lib::packs"),
// and the first failing pass of a run raises the notice "pack-write-failed" once.
// Callers hold the store lock.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.hpp"
#include "store/config.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs {

// The settings after the pass (with the registry entries it added), or nothing when
// config.json cannot be loaded (then no file is touched).
std::optional<store::Config> sync_pack_files(const state::AppHandle& app, const store::Library& library);

// The reply of the pack commands: the registry after a pass over the pack files, with
// absolute paths, in registry order. Without a readable library the registry is
// replied without a pass. Fails with the error text of loading config.json.
std::expected<std::vector<store::PackMeta>, std::string> packs_reply(const state::AppHandle& app);

}  // namespace vellumo::packs
