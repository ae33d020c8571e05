#pragma once
// The prompt library commands: reading the library with its revision, the manager's
// whole-library save under optimistic revision control, and the one-prompt changes
// both pages make. There is no copy of the library in memory: each body reads
// snippets.json again (get_snippets keeps only its reply text, for as long as
// neither the revision nor the file's bytes change) and writes every change back at once, all under store_lock,
// and brings the pack files in step after every successful save (a pack-file problem
// never fails the command; the pack code reports it).
//
// A change made from any window other than the manager ("main") is announced with
// "snippets-changed" while a manager window exists, still under store_lock, so the
// revision sent is the one this save produced. The manager's own changes are not
// announced to it: it takes the new state from the reply.
//
// Threading: main thread (page commands). Locks: store_lock for the whole body; the
// revision and notices locks only inside it. No window is shown, hidden or focused.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_args.hpp"
#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"
#include "store/replies.hpp"
#include "store/snippet.hpp"

namespace vellumo::commands {

// The library as loaded, with the revision read under the same lock.
std::expected<store::LibraryReply, std::string> get_snippets(const state::AppHandle& app);

// The same, written as get_snippets answers a page ({"snippets":[...],"revision":N}).
// snippets.json is read at every call; the text written from it is kept and given
// again while the revision and the file's bytes are both unchanged.
std::expected<shell::WrittenJson, std::string> get_snippets_text(const state::AppHandle& app);

// Saves `snippets` exactly as received. With a base revision that differs from the
// current one: SaveError "stale" with the current revision, and nothing is written.
// Without one: no comparison. A failed write: SaveError "failed" with its sentence.
// The new revision on success.
std::expected<std::uint64_t, store::SaveError> save_snippets(const state::AppHandle& app, std::string_view caller,
                                                             const store::Library& snippets,
                                                             std::optional<std::uint64_t> base_revision);

// Replaces the first prompt with the same id in place (uses and pin from the new
// record), or appends it.
std::expected<store::LibraryReply, std::string> add_snippet(const state::AppHandle& app, std::string_view caller,
                                                            store::Snippet snippet);

// The first prompt with the id takes the six fields of the edit. An unknown id is not
// an error: the library comes back as it is, nothing written, nothing sent.
std::expected<store::LibraryReply, std::string> update_snippet(const state::AppHandle& app, std::string_view caller,
                                                               std::string_view id, SnippetEdit edit);

// Pins or unpins the first prompt with the id. Pinning keeps a non-zero pinnedAt (the
// prompt's place among the pinned ones), else stamps the wall clock in milliseconds;
// unpinning clears it. A patch without `pinned` still saves (and raises the revision).
// An unknown id: as update_snippet.
std::expected<store::LibraryReply, std::string> patch_snippet(const state::AppHandle& app, std::string_view caller,
                                                              std::string_view id, SnippetPatch patch);

// Removes every prompt with the id. An unknown id: as update_snippet.
std::expected<store::LibraryReply, std::string> delete_snippet(const state::AppHandle& app, std::string_view caller,
                                                               std::string_view id);

// The command rows' bodies: decode the arguments, run the body above with the
// caller's window label, encode the answer.
std::expected<shell::WrittenJson, std::string> get_snippets_command(const Call& call);
CommandResult save_snippets_command(const Call& call);
CommandResult add_snippet_command(const Call& call);
CommandResult update_snippet_command(const Call& call);
CommandResult patch_snippet_command(const Call& call);
CommandResult delete_snippet_command(const Call& call);

}  // namespace vellumo::commands
