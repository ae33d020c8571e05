#pragma once
// Commands that act on the windows, the clipboard and the life of the process rather
// than on the data files: opening a prompt in the manager from the popup, the
// manager's copies to the clipboard, and the manager page's answer to
// "quit-requested".
//
// Threading: main thread, but set_clipboard_text, which reads the clipboard, runs as a
// task (another program's slow answer must not freeze the windows). None takes
// store_lock: set_clipboard_text takes clipboard_lock around each reading and the
// write, and the snapshot lock inside user_clipboard_text; edit_in_manager issues its window
// operations with no lock held, because they raise window events whose handler takes
// store_lock on the same thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"

namespace vellumo::commands {

// The popup's "Edit in manager": the popup window is hidden (a plain hide: keep-open
// stays and no size is recorded; a missing popup or a failed hide is ignored), then
// the manager comes up on the prompt. The id is not looked up here.
void edit_in_manager(const state::AppHandle& app, const ProgramHooks& hooks, std::string_view id);

// Writes the text to the clipboard. A copy that contains the user's own private
// clipboard text (past the program's last paste; non-empty, with at least one privacy
// marker) keeps it out of the clipboard history and the cloud clipboard, and out of
// monitoring where the user's text was; any other copy asks for no exclusion. The
// clipboard snapshot is left alone: what is written counts as the user's own. Fails
// with the clipboard's sentence.
std::expected<void, std::string> set_clipboard_text(const state::AppHandle& app, std::string_view text);

// During the session-end hand-shake only acknowledges (quit_acknowledged); otherwise
// asks the shell to end the program with exit code 0.
void quit_now(const state::AppHandle& app);

// The manager page could not save an edit before quit request `request` (the number
// "quit-requested" carried; none: the latest): that quit and the earlier ones leave
// the program running (their watchdogs see it), the reason goes to the log and to the
// `vellumo --quit` that asked for that quit, if one did, and the manager, which shows
// the reason, is brought up.
void cancel_quit(const state::AppHandle& app, std::string_view reason,
                 std::optional<std::uint64_t> request = std::nullopt);

CommandResult edit_in_manager_command(const Call& call);
CommandResult set_clipboard_text_command(const Call& call);
CommandResult quit_now_command(const Call& call);
CommandResult cancel_quit_command(const Call& call);

}  // namespace vellumo::commands
