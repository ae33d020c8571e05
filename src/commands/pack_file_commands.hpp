#pragma once
// The commands that touch files rather than records: reading a file of the data
// folder (a pack file, a scratch pack), showing one in the file manager, making a
// scratch pack file for an outside AI agent to fill, and saving or picking pack JSON
// anywhere through the native file dialogs.
//
// Only files inside the data folder are read or shown: the path the page gives is
// opened first and the file actually opened is checked (packs/pack_transfer.hpp), so
// neither ".." parts nor a link, made beforehand or swapped in meanwhile, reach a file
// outside it. Reads stop at 16 MiB.
//
// Threading: read_pack_file, show_in_folder and create_generated_file on the main
// thread; export_pack_file and import_pack_file are tasks (they wait on a dialog),
// take no lock and touch no application state. Locks: create_generated_file holds
// store_lock only while it reads the library and renders the text, never while it
// writes the scratch file.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"
#include "shell/dialogs.hpp"

namespace vellumo::commands {

// The filter of both dialogs: "JSON pack", *.json.
shell::FileFilter json_pack_filter();

// The text of a file inside the data folder.
std::expected<std::string, std::string> read_pack_file(const state::AppHandle& app, std::string_view path);

// Shows a file inside the data folder selected in the file manager.
std::expected<void, std::string> show_in_folder(const state::AppHandle& app, std::string_view path);

// A new scratch file "packs/generated/generated-<seconds>[-N].json": the pack file of
// `name` with the library's prompts of that pack, or "[]" without a name. Its path.
std::expected<std::filesystem::path, std::string> create_generated_file(const state::AppHandle& app,
                                                                        const std::optional<std::string>& name);

// The save dialog proposing "<stem of name>.json"; the text written unchanged to the
// chosen path. The path, or nothing when the user cancelled.
std::expected<std::optional<std::filesystem::path>, std::string> export_pack_file(const state::AppHandle& app,
                                                                                  std::string_view name,
                                                                                  std::string_view text);

// The open dialog; the chosen file's text, or nothing when the user cancelled.
std::expected<std::optional<std::string>, std::string> import_pack_file(const state::AppHandle& app);

CommandResult read_pack_file_command(const Call& call);
CommandResult show_in_folder_command(const Call& call);
CommandResult create_generated_file_command(const Call& call);
CommandResult export_pack_file_command(const Call& call);
CommandResult import_pack_file_command(const Call& call);

}  // namespace vellumo::commands
