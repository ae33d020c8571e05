#pragma once
// The file side of the pack file commands: reading a file that lives in the data
// folder (a pack file, a scratch pack), making a scratch pack file in the packs
// folder's "generated" folder, and the plain reads and writes of pack JSON that the
// user exports or imports through the file dialogs. Each returns the exact sentence
// its command replies.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "state/app_handle.hpp"

namespace vellumo::packs {

// A path the page gave, resolved (made absolute, links followed) and accepted only
// when it lies inside the data folder (whole components compared; the folder itself
// counts). Fails with "<path as given>: <reason>" when it cannot be resolved (it
// does not exist), "<data folder>: <reason>" when the folder cannot, and
// "<path as given> is outside the Vellumo data folder".
std::expected<std::filesystem::path, std::string> check_inside_data_dir(const state::AppHandle& app,
                                                                        std::string_view path);

// The file's whole text, a byte-order mark included; "<path>: <reason>" on failure
// ("stream did not contain valid UTF-8" for a file that is not UTF-8).
std::expected<std::string, std::string> read_pack_file_text(const std::filesystem::path& resolved);

// The scratch folder: "generated" inside the packs folder.
std::filesystem::path generated_dir(const std::filesystem::path& packs_folder);

// Writes `content` to a new scratch file "generated-<seconds>.json" (then "-2", ...)
// named after the wall clock's whole seconds since 1970 (0 before it); never replaces
// a file. The new file's path, or the bare operating-system text.
std::expected<std::filesystem::path, std::string> create_generated_file(const state::AppHandle& app,
                                                                        std::string_view content);

// The file name the save dialog proposes for a pack: "<pack_file_stem>.json".
std::string export_file_name(std::string_view pack_name);

// Writes the exported text, unchanged, to the chosen path (write_atomic: a file there
// is replaced whole or kept). Fails with "<path>: <reason>".
std::expected<void, std::string> write_export_file(const std::filesystem::path& chosen, std::string_view text,
                                                   platform::Clock& clock);

// The chosen file's whole text, unchanged; fails with the reason alone ("stream did
// not contain valid UTF-8" for a file that is not UTF-8).
std::expected<std::string, std::string> read_import_text(const std::filesystem::path& chosen);

}  // namespace vellumo::packs
