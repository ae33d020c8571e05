#pragma once
// Moving and creating pack files without ever replacing what is already there: a
// retired file, a renamed file, a file moved back and a newly created file each go
// to a name at which nothing exists, by a rename that refuses to replace (renameat2
// with RENAME_NOREPLACE), so a file that appeared under the chosen name in the
// meantime is never overwritten; the next free name is taken instead. Every system
// call goes through the store's FileCalls, so tests can make any of them fail.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace vellumo::packs {

// The operating-system error text of a failed move or creation, and whether it
// failed only because the name was taken.
struct FileFailure {
  bool name_taken = false;
  std::string text;
};

// Writes `bytes` as a new file at `target`: through write_atomic to a staging file in
// the same folder, then renamed to `target` without replacing. Nothing is left behind
// on failure.
std::expected<void, FileFailure> create_new_file(const std::filesystem::path& target, std::string_view bytes,
                                                 platform::Clock& clock);

// A search for a free name (file_naming.hpp): the path, or the search's error text.
using FreeNameSearch = std::function<std::expected<std::filesystem::path, std::string>()>;

// Moves `from` to the name `search` gives, searching again while the name is taken by
// the time of the rename. The new path, or the operating-system error text.
std::expected<std::filesystem::path, std::string> move_to_free_name(const std::filesystem::path& from,
                                                                    const FreeNameSearch& search);

// Creates a file with `bytes` at the name `search` gives, likewise.
std::expected<std::filesystem::path, std::string> create_at_free_name(const FreeNameSearch& search,
                                                                      std::string_view bytes, platform::Clock& clock);

}  // namespace vellumo::packs
