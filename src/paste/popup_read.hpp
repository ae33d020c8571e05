#pragma once
// What the popup page last read of the library (get_snippets) and of the settings
// (get_config), so that a summon can tell the page, with no round trip, whether the
// list it holds is still the library's. A summon's reload still runs; this only lets
// the page show what it holds in the summon's first frame.
//
// The library changes by the program's own writes (the revision moves, and the file is
// replaced), and by other programs writing snippets.json or config.json: each file's
// mark (identity, size and times, one lstat at the summon) tells those apart. A read is
// taken as current only when its marks were settled before it (store/file_mark.hpp), so
// a change the times cannot show is never missed.
//
// Threading: any thread. Locks: the revision and popup_read locks, each alone.
#include <cstdint>
#include <optional>

#include "state/app_handle.hpp"

namespace vellumo::paste {

// Taken before the page's read of a file: the marks a later change would alter.
struct ReadMarks {
  std::uint64_t revision = 0;
  std::optional<state::FileMark> mark;
};
ReadMarks marks_before_library_read(const state::AppHandle& app);
ReadMarks marks_before_config_read(const state::AppHandle& app);

// After the popup page's read: what it now holds. A failed read forgets the file, so
// the next summon waits for its own reload.
void popup_read_library(const state::AppHandle& app, const ReadMarks& before, bool read);
void popup_read_config(const state::AppHandle& app, const ReadMarks& before, bool read);

// At a summon: both files carry the marks they had when the popup last read them,
// and the library's revision is the one it read.
bool popup_read_is_current(const state::AppHandle& app);

}  // namespace vellumo::paste
