#pragma once
// A file's mark (identity, size and times) as the cheap way to know it is unchanged
// since it was last read or written, without reading it again.
#include <filesystem>
#include <optional>

#include "state/app_state.hpp"

namespace vellumo::store {

// The mark of the file at `path`, when lstat (through the file calls in force) finds a
// regular file there.
std::optional<state::FileMark> file_mark(const std::filesystem::path& path);

// Whether a later change of the file is sure to give it other times than `mark` holds.
// The kernel stamps a change with its clock read coarsely (a tick of up to 10 ms), so a
// change made within the same tick as the stamped one can carry the same times; and a
// file system that keeps whole seconds (or two) stamps anything in that second alike.
// So the times must lie at least that far in the past. The file system's times come
// from the real clock, not from the program's own clock.
bool settled(const state::FileMark& mark);

// The file's mark when it is settled, else nothing: what a read about to be made can
// later be checked against.
std::optional<state::FileMark> settled_mark(const std::filesystem::path& path);

}  // namespace vellumo::store
