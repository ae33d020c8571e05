#pragma once
// write_atomic: the one way the program writes a file. The bytes go to "<name>.tmp"
// beside the target, created as a new file (O_EXCL, 0600, O_NOFOLLOW; an entry left at
// that name by a crash is unlinked first, so nothing placed there is written through),
// are flushed to disk, and the file is renamed over the target; the folder is flushed after the rename. Either the target
// holds the complete new bytes or it keeps its previous content (or stays absent), and
// no ".tmp" file is left behind by a failure.
//
// A rename refused with EACCES, EPERM or EBUSY (another process holding the target)
// is tried again, 5 attempts in all, 20, 40, 80 and 160 ms apart, waiting on `clock`
// with whatever locks the caller holds; any other error ends it at once.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vellumo::store {

// The failing step's error as its text: the operating-system error text, or
// "failed to write whole buffer".
std::expected<void, std::string> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                                              platform::Clock& clock);

// What a write_atomic could not do: the file its failing step was writing (the
// temporary file, or the target when the rename was refused) and the error text.
struct WriteFailure {
  std::filesystem::path file;
  std::string reason;
};

// write_atomic, naming the file that could not be written.
std::expected<void, WriteFailure> write_atomic_naming_file(const std::filesystem::path& target,
                                                           std::string_view bytes, platform::Clock& clock);

// "<target's file name>.tmp" in the target's folder.
std::filesystem::path temporary_path(const std::filesystem::path& target);

}  // namespace vellumo::store
