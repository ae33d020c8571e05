/*
 * Reads and changes the stored prompt library for the page commands. The command functions decode
 * the arguments and pass the window's label on as the caller; the functions beneath hold
 * store_lock throughout, so the load, the save and the reported revision belong together. The
 * one-prompt changes share change_library, while save_snippets writes a whole library after
 * checking its base revision. The full read keeps its last JSON text in the application state and
 * reuses it while the file and revision are unchanged.
 */
#include "commands/library_commands.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "events/events.hpp"
#include "packs/pack_sync.hpp"
#include "paste/popup_read.hpp"
#include "state/window_labels.hpp"
#include "store/library_store.hpp"

namespace vellumo::commands {
namespace {

// Everything that follows a successful write of snippets.json, still under
// store_lock: the pack files are brought in step (their problems are the pack code's
// to report, never the command's), and a change made from outside the manager is
// announced to it with the revision this save produced.
void after_library_saved(const state::AppHandle& app, std::string_view caller, const store::Library& library) {
  (void)packs::sync_pack_files(app, library);
  // A save sent by the manager raises no event, since the manager gets the result in its own
  // reply.
  if (caller != state::kManagerWindow) events::emit_snippets_changed(app);
}

// The reply of the one-prompt commands, the revision read now (under the lock).
store::LibraryReply library_reply(const state::AppHandle& app, store::Library library) {
  return {std::move(library), store::library_revision(app)};
}

// The frame of the one-prompt changes: load, change, and when `change` reports that it
// changed something, save and follow up; the library as it then stands comes back.
template <class Change>
std::expected<store::LibraryReply, std::string> change_library(const state::AppHandle& app, std::string_view caller,
                                                               Change&& change) {
  std::lock_guard lock(app.state().store_lock);
  auto library = store::load_library(app);
  if (!library) return std::unexpected(std::move(library.error()));
  // No change still counts as success: an update for an unknown id answers with the library as
  // loaded, without a save, pack sync or event.
  if (!std::forward<Change>(change)(*library)) return library_reply(app, std::move(*library));
  if (auto saved = store::save_library(app, *library); !saved) return std::unexpected(std::move(saved.error()));
  after_library_saved(app, caller, *library);
  return library_reply(app, std::move(*library));
}

// The result points into `library`, so use it before adding or removing prompts. It is null when
// no prompt has the id; among duplicates the first is found.
store::Snippet* find_snippet(store::Library& library, std::string_view id) {
  auto it = std::find_if(library.begin(), library.end(), [&](const store::Snippet& s) { return s.id == id; });
  return it == library.end() ? nullptr : &*it;
}

// Milliseconds since 1970 of the wall clock, rounded down; 0 for a clock before 1970.
std::uint64_t wall_millis(const platform::Clock& clock) {
  const auto since_1970 = clock.wall_now().time_since_epoch();
  // Without this check a negative time would wrap in the unsigned cast: -1 ms would become
  // 18446744073709551615.
  if (since_1970.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count());
}

}  // namespace

std::expected<store::LibraryReply, std::string> get_snippets(const state::AppHandle& app) {
  std::lock_guard lock(app.state().store_lock);
  auto library = store::load_library(app);
  if (!library) return std::unexpected(std::move(library.error()));
  return library_reply(app, std::move(*library));
}

std::expected<shell::WrittenJson, std::string> get_snippets_text(const state::AppHandle& app) {
  std::lock_guard lock(app.state().store_lock);
  auto& kept = app.state().written_library;
  const std::uint64_t revision = store::library_revision(app);
  auto bytes = store::read_library_file(app);
  if (bytes) {
    shell::WrittenJson same = kept.with([&](state::WrittenLibrary& w) {
      // Both must match: comparing the bytes catches a file whose content changed while the
      // revision did not. A null result leads on to a full load.
      return w.revision == revision && w.file == *bytes ? w.text : nullptr;
    });
    if (same) return same;
  }
  // Only a file read whole and unchanged by the load is worth keeping (a file that
  // cannot be read is moved aside and replaced by an empty library, a missing one is
  // the seed library).
  std::optional<std::string> file;
  // Copied because the load takes `bytes` by move, and the kept entry needs the content
  // afterwards.
  if (bytes) file = *bytes;
  auto library = store::load_library(app, std::move(bytes));
  if (!library) return std::unexpected(std::move(library.error()));
  const store::LibraryReply reply = library_reply(app, std::move(*library));
  auto text = std::make_shared<const std::string>(store::library_reply_json(reply));
  kept.with([&](state::WrittenLibrary& w) {
    // `revision` was read before the load. If it was 7 and the reply also says 7, the text is kept
    // for that file; if the reply says 8, the load moved it and the entry is cleared, so the next
    // call builds the text again.
    if (file && reply.revision == revision) {
      w = state::WrittenLibrary{revision, std::move(*file), text};
    } else {
      w = state::WrittenLibrary{};
    }
  });
  return text;
}

std::expected<std::uint64_t, store::SaveError> save_snippets(const state::AppHandle& app, std::string_view caller,
                                                             const store::Library& snippets,
                                                             std::optional<std::uint64_t> base_revision) {
  std::lock_guard lock(app.state().store_lock);
  const std::uint64_t current = store::library_revision(app);
  // With the store at 12, a base of 11 is refused as stale with 12 in the error, and nothing is
  // written. Without a base the stored library is replaced unconditionally. The check and the save
  // share one lock, so no other holder of it can save in between.
  if (base_revision && *base_revision != current) return std::unexpected(store::SaveError::stale(current));
  if (auto saved = store::save_library(app, snippets); !saved)
    return std::unexpected(store::SaveError::failed(std::move(saved.error())));
  after_library_saved(app, caller, snippets);
  return store::library_revision(app);
}

std::expected<store::LibraryReply, std::string> add_snippet(const state::AppHandle& app, std::string_view caller,
                                                            store::Snippet snippet) {
  return change_library(app, caller, [&](store::Library& library) {
    store::upsert_snippet(library, std::move(snippet));
    return true;
  });
}

std::expected<store::LibraryReply, std::string> update_snippet(const state::AppHandle& app, std::string_view caller,
                                                               std::string_view id, SnippetEdit edit) {
  return change_library(app, caller,
                        [&](store::Library& library) { return replace_snippet(library, id, std::move(edit)); });
}

std::expected<store::LibraryReply, std::string> patch_snippet(const state::AppHandle& app, std::string_view caller,
                                                              std::string_view id, SnippetPatch patch) {
  return change_library(app, caller, [&](store::Library& library) {
    store::Snippet* snippet = find_snippet(library, id);
    if (!snippet) return false;
    // An empty patch equals neither true nor false, so it alters nothing, yet the library is still
    // saved. Pinning a pinned prompt keeps its nonzero pinned_at; unpinning resets it to 0, so the
    // next pin takes a new time.
    if (patch.pinned == true) {
      snippet->pinned = true;
      if (snippet->pinned_at == 0) snippet->pinned_at = wall_millis(app.clock());
    } else if (patch.pinned == false) {
      snippet->pinned = false;
      snippet->pinned_at = 0;
    }
    return true;
  });
}

std::expected<store::LibraryReply, std::string> delete_snippet(const state::AppHandle& app, std::string_view caller,
                                                               std::string_view id) {
  return change_library(app, caller, [&](store::Library& library) {
    // Removes every prompt with this id, whereas update and patch touch only the first. Removing
    // none reports no change, so nothing is saved.
    return std::erase_if(library, [&](const store::Snippet& s) { return s.id == id; }) > 0;
  });
}

// ---- command rows ---------------------------------------------------------------------

std::expected<shell::WrittenJson, std::string> get_snippets_command(const Call& call) {
  if (call.window_label != state::kPopupWindow) return get_snippets_text(call.app);
  // Only the popup's reads are reported to the paste code. The marks must be taken before the read
  // and are handed over after it, with whether it succeeded; get_snippets_text has released
  // store_lock by then.
  const paste::ReadMarks before = paste::marks_before_library_read(call.app);
  auto text = get_snippets_text(call.app);
  paste::popup_read_library(call.app, before, text.has_value());
  return text;
}

CommandResult save_snippets_command(const Call& call) {
  return with_args(
      call,
      [&](store::Library snippets, std::optional<std::uint64_t> base_revision) {
        auto revision = save_snippets(call.app, call.window_label, snippets, base_revision);
        // A stale base and a failed write are both SaveError values, so they go through
        // refuse_save_error instead of the plain-text refusal.
        return revision ? reply_value(*revision) : refuse_save_error(revision.error());
      },
      arg::SnippetList{"snippets"}, arg::OptionalCount{"baseRevision"});
}

CommandResult add_snippet_command(const Call& call) {
  return with_args(
      call,
      [&](store::Snippet snippet) { return reply_library(add_snippet(call.app, call.window_label, std::move(snippet))); },
      arg::SnippetRecord{"snippet"});
}

CommandResult update_snippet_command(const Call& call) {
  return with_args(
      call,
      [&](std::string id, SnippetEdit edit) {
        return reply_library(update_snippet(call.app, call.window_label, id, std::move(edit)));
      },
      arg::String{"id"}, arg::SnippetEditRecord{"edit"});
}

CommandResult patch_snippet_command(const Call& call) {
  return with_args(
      call,
      [&](std::string id, SnippetPatch patch) {
        return reply_library(patch_snippet(call.app, call.window_label, id, patch));
      },
      arg::String{"id"}, arg::SnippetPatchRecord{"patch"});
}

CommandResult delete_snippet_command(const Call& call) {
  return with_args(
      call, [&](std::string id) { return reply_library(delete_snippet(call.app, call.window_label, id)); },
      arg::String{"id"});
}

}  // namespace vellumo::commands
