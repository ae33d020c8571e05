#pragma once
// The library store: snippets.json in the data folder, read whole on every load (no
// cache) and written whole through write_atomic. Every successful write moves the
// in-memory revision by one. Callers hold the store lock from their load to their
// save; these functions take no lock on the file.
//
// A missing file gives the built-in seed library (not written), unless the pack files
// hold prompts it lacks: then the library they give (AppState::library_restorer) is
// saved, with the notice "library-recovered" saying what came back from where. A file
// that cannot be parsed is moved aside; the records it holds whole up to the point
// where it stops reading come back with all their fields, in order, then the pack
// files' prompts that none of them holds; that library is saved, and the notice
// "library-recovered" names the moved file, what came back from where and what could
// not be read. Before either notice, a copy is kept of each pack file that holds what
// the library still lacks (a file that does not read as a pack file).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "store/read_file.hpp"
#include "store/snippet.hpp"

namespace vellumo::store {

// The refusal of save_library while library_locked is set.
inline constexpr std::string_view kLibraryLockedSentence =
    "the library is still in the old data folder, so nothing is saved this launch. Restart Vellumo to try "
    "the move again, or copy the old folder's contents over by hand.";

// The library (normalised), or the sentence the user reads.
std::expected<Library, std::string> load_library(const state::AppHandle& app);

// The same in two steps, for a caller that looks at the file's bytes first: what
// load_library reads, and the library from those bytes.
std::expected<std::string, ReadError> read_library_file(const state::AppHandle& app);
std::expected<Library, std::string> load_library(const state::AppHandle& app, std::expected<std::string, ReadError> bytes);

// Writes snippets.json and moves the revision by one. Refused with
// kLibraryLockedSentence while library_locked is set; a write failure is
// "<file that could not be written>: <reason>", logged (data_file_save.hpp), and
// leaves the revision where it was.
std::expected<void, std::string> save_library(const state::AppHandle& app, const Library& library);

std::uint64_t library_revision(const state::AppHandle& app);

// The edit of add_snippet: replaces the first prompt with the same id in place, or
// appends the prompt.
void upsert_snippet(Library& library, Snippet snippet);

}  // namespace vellumo::store
