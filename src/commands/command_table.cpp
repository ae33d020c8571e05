// The command table: one row per command whose body exists. The two bodies that are
// small enough to live beside the table (set_keep_open, get_clipboard_text) are here.
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "commands/hotkey_command.hpp"
#include "commands/library_commands.hpp"
#include "commands/pack_file_commands.hpp"
#include "commands/pack_lifecycle_commands.hpp"
#include "commands/pack_settings_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/shell_commands.hpp"
#include "commands/update_commands.hpp"
#include "commands/window_commands.hpp"
#include "paste/paste_engine.hpp"
#include "paste/popup_host.hpp"
#include "paste/user_clipboard.hpp"
#include "store/notices.hpp"

namespace vellumo::commands {
namespace {

json::Value notice_list(const std::vector<state::Notice>& notices) {
  json::Array list;
  list.reserve(notices.size());
  for (const state::Notice& n : notices) {
    json::Object o;
    o.insert_or_assign("kind", n.kind);
    o.insert_or_assign("message", n.message);
    list.emplace_back(std::move(o));
  }
  return list;
}

// The popup's keep-open pin. The window-event handler and the paste read the flag;
// hide_popup clears it.
CommandResult set_keep_open(const Call& call) {
  return with_args(
      call,
      [&](bool on) {
        (void)call.app.state().keep_open.exchange(on);
        return reply_value(on);
      },
      arg::Boolean{"on"});
}

// The user's own clipboard text for the pages' preview, past the program's own last
// paste; "" when there is none. Its privacy markers stay on this side. A task: the
// reading waits on another program (up to the clipboard's read deadline), and the
// windows must not freeze meanwhile.
CommandResult get_clipboard_text(const Call& call) {
  paste::UserClipboard user = paste::user_clipboard_text(call.app);
  return reply_value(user.clipboard_text.value_or(std::string()));
}

CommandResult take_notices(const Call& call) { return reply_value(notice_list(store::take_notices(call.app))); }

// The popup's pick: the text goes to the clipboard and, when asked and there is a
// target, is pasted there; "pasted" or "copied".
CommandResult paste_snippet(const Call& call) {
  return with_args(
      call,
      [&](std::string text, bool paste, std::optional<std::string> id, std::optional<bool> auto_enter) {
        auto reply = paste::paste_snippet(call.app, {std::move(text), paste, std::move(id), auto_enter.value_or(false)});
        return reply ? reply_value(std::move(*reply)) : refuse(std::move(reply.error()));
      },
      arg::String{"text"}, arg::Boolean{"paste"}, arg::OptionalString{"id"}, arg::OptionalBoolean{"autoEnter"});
}

CommandResult hide_popup(const Call& call) {
  paste::hide_popup(call.app);
  return reply_null();
}

constexpr CommandRow kCommands[] = {
    {"take_notices", Run::main, &take_notices},
    // The two that read the clipboard wait on another program, so they run as tasks.
    {"get_clipboard_text", Run::task, &get_clipboard_text},
    {"paste_snippet", Run::main, &paste_snippet},
    {"hide_popup", Run::main, &hide_popup},
    {"set_keep_open", Run::main, &set_keep_open},
    {"get_config", Run::main, &get_config_command},
    {"save_prefs", Run::main, &save_prefs_command},
    {"get_snippets", Run::main, nullptr, &get_snippets_command},
    {"save_snippets", Run::main, &save_snippets_command},
    {"add_snippet", Run::main, &add_snippet_command},
    {"update_snippet", Run::main, &update_snippet_command},
    {"patch_snippet", Run::main, &patch_snippet_command},
    {"delete_snippet", Run::main, &delete_snippet_command},
    {"arrange_packs", Run::main, &arrange_packs_command},
    {"set_pack_color", Run::main, &set_pack_color_command},
    {"set_pack_locked", Run::main, &set_pack_locked_command},
    {"add_pack_file", Run::main, &add_pack_file_command},
    // Pack files, pack lifecycle, windows, hotkey, autostart and shell.
    {"read_pack_file", Run::main, &read_pack_file_command},
    {"show_in_folder", Run::main, &show_in_folder_command},
    {"create_generated_file", Run::main, &create_generated_file_command},
    {"export_pack_file", Run::task, &export_pack_file_command},
    {"import_pack_file", Run::task, &import_pack_file_command},
    {"add_pack", Run::main, &add_pack_command},
    {"delete_pack", Run::main, &delete_pack_command},
    {"rename_pack", Run::main, &rename_pack_command},
    {"get_autostart", Run::main, &get_autostart_command},
    {"set_autostart", Run::main, &set_autostart_command},
    {"open_data_dir", Run::main, &open_data_dir_command},
    {"open_url", Run::main, &open_url_command},
    {"edit_in_manager", Run::main, &edit_in_manager_command},
    {"set_clipboard_text", Run::task, &set_clipboard_text_command},
    {"set_hotkey", Run::main, &set_hotkey_command},
    {"quit_now", Run::main, &quit_now_command},
    {"cancel_quit", Run::main, &cancel_quit_command},
    // Updates: checking and installing wait on the network, so they run as tasks.
    {"check_for_updates", Run::task, &check_for_updates_command},
    {"get_update_state", Run::main, &get_update_state_command},
    {"set_update_check", Run::main, &set_update_check_command},
    {"dismiss_update", Run::main, &dismiss_update_command},
    {"install_update", Run::task, &install_update_command},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

}  // namespace vellumo::commands
