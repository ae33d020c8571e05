/*
 * Implements commands that move pack text between the data folder, the library and paths picked in
 * native dialogs. Each body returns std::expected, with a sentence for the page on failure, and
 * the command rows below decode the arguments, run the body and encode its result. The two dialog
 * commands have a third outcome, an empty optional for a cancelled dialog, which the rows answer
 * with null rather than an error. Only the scratch file command reads the library, so only it
 * takes store_lock.
 */
#include "commands/pack_file_commands.hpp"

#include <mutex>
#include <utility>

#include "packs/pack_file_format.hpp"
#include "packs/pack_transfer.hpp"
#include "platform/desktop.hpp"
#include "shell/shell.hpp"
#include "store/library_store.hpp"
#include "store/os_error.hpp"

namespace vellumo::commands {

shell::FileFilter json_pack_filter() { return {"JSON pack", {"json"}}; }

std::expected<std::string, std::string> read_pack_file(const state::AppHandle& app, std::string_view path) {
  // The read below goes through what this call opened and checked, not through the path again, so
  // the file checked is the file read.
  auto file = packs::open_inside_data_dir(app, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return packs::read_pack_file_text(*file);
}

std::expected<void, std::string> show_in_folder(const state::AppHandle& app, std::string_view path) {
  auto resolved = packs::check_inside_data_dir(app, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The file manager gets the resolved path from the check, never the text the page sent.
  return app.desktop().shell_open().show_item(*resolved);
}

std::expected<std::filesystem::path, std::string> create_generated_file(const state::AppHandle& app,
                                                                        const std::optional<std::string>& name) {
  // Without a name this stays the content, an empty JSON array, and neither the lock nor the
  // library is touched.
  std::string content = "[]";
  if (name) {
    // The lock ends with this block, once the text is rendered. A library that fails to load
    // returns from here, before any scratch file exists.
    std::lock_guard lock(app.state().store_lock);
    auto library = store::load_library(app);
    if (!library) return std::unexpected(std::move(library.error()));
    content = packs::render_pack_file(*name, packs::pack_export_entries(*library, *name));
  }
  return packs::create_generated_file(app, content);
}

std::expected<std::optional<std::filesystem::path>, std::string> export_pack_file(const state::AppHandle& app,
                                                                                  std::string_view name,
                                                                                  std::string_view text) {
  auto chosen = app.shell().dialogs().save_file(json_pack_filter(), packs::export_file_name(name));
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Two layers: the expected holds a dialog failure, the optional inside it the choice. An empty
  // choice means cancelled, and nothing is written.
  if (!*chosen) return std::nullopt;
  if (auto written = packs::write_export_file(**chosen, text, app.clock()); !written)
    return std::unexpected(std::move(written.error()));
  return std::move(*chosen);
}

std::expected<std::optional<std::string>, std::string> import_pack_file(const state::AppHandle& app) {
  auto chosen = app.shell().dialogs().open_file(json_pack_filter());
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (!*chosen) return std::nullopt;
  auto text = packs::read_import_text(**chosen);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::move(*text);
}

// ---- command rows ---------------------------------------------------------------------

namespace {

CommandResult reply_path(const std::filesystem::path& path) { return reply_value(store::path_text(path)); }

}  // namespace

CommandResult read_pack_file_command(const Call& call) {
  return with_args(
      call,
      [&](std::string path) {
        auto text = read_pack_file(call.app, path);
        return text ? reply_value(std::move(*text)) : refuse(std::move(text.error()));
      },
      arg::String{"path"});
}

CommandResult show_in_folder_command(const Call& call) {
  return with_args(
      call, [&](std::string path) { return reply_done(show_in_folder(call.app, path)); }, arg::String{"path"});
}

CommandResult create_generated_file_command(const Call& call) {
  return with_args(
      call,
      [&](std::optional<std::string> name) {
        auto made = create_generated_file(call.app, name);
        return made ? reply_path(*made) : refuse(std::move(made.error()));
      },
      arg::OptionalString{"name"});
}

CommandResult export_pack_file_command(const Call& call) {
  return with_args(
      call,
      [&](std::string name, std::string text) {
        auto saved = export_pack_file(call.app, name, text);
        if (!saved) return refuse(std::move(saved.error()));
        // A saved file answers with its path and a cancelled dialog with null, so the page can
        // tell the two apart without an error.
        return *saved ? reply_path(**saved) : reply_null();
      },
      arg::String{"name"}, arg::String{"text"});
}

CommandResult import_pack_file_command(const Call& call) {
  // This command takes no arguments, so there is nothing to decode and with_args is not used.
  auto text = import_pack_file(call.app);
  if (!text) return refuse(std::move(text.error()));
  return *text ? reply_value(std::move(**text)) : reply_null();
}

}  // namespace vellumo::commands
