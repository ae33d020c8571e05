#include "commands/window_commands.hpp"

#include "paste/user_clipboard.hpp"
#include "platform/clipboard_access.hpp"
#include "platform/desktop.hpp"
#include "shell/shell.hpp"

namespace vellumo::commands {
namespace {

// The exclusions of a manager copy. Only a clipboard that carries a marker is looked
// at further, so an ordinary copy costs one look at the markers.
platform::ClipboardExclusions copy_exclusions(const lib::AppHandle& app, std::string_view text) {
  if (!platform::clipboard_privacy_markers(app.desktop().clipboard(), app.clock()).any()) return {};
  const paste::UserClipboard user = paste::user_clipboard_text(app);
  const bool carry = user.clipboard_text && !user.clipboard_text->empty() &&
                     text.find(*user.clipboard_text) != std::string_view::npos && user.privacy.any();
  return carry ? platform::carried_exclusions(user.privacy) : platform::ClipboardExclusions{};
}

}  // namespace

std::expected<void, std::string> set_clipboard_text(const lib::AppHandle& app, std::string_view text) {
  const platform::ClipboardExclusions exclusions = copy_exclusions(app, text);
  auto open = platform::clipboard_open(app.desktop().clipboard(), app.clock());
  auto written = open ? platform::clipboard_set_text(std::move(*open), text, exclusions)
                      : std::expected<void, platform::ClipboardError>(std::unexpected(open.error()));
  if (!written) return std::unexpected(platform::clipboard_error_text(written.error()));
  return {};
}

void quit_now(const lib::AppHandle& app) {
  if (app.state().session_ending.load()) {
    app.state().quit_acknowledged.store(true);
    return;
  }
  app.shell().exit(0);
}

// ---- command rows ---------------------------------------------------------------------

CommandResult set_clipboard_text_command(const Call& call) {
  return with_args(
      call, [&](std::string text) { return reply_done(set_clipboard_text(call.app, text)); }, arg::String{"text"});
}

CommandResult quit_now_command(const Call& call) {
  quit_now(call.app);
  return reply_null();
}

}  // namespace vellumo::commands
