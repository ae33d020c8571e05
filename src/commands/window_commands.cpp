/*
 * Performs the page requests that touch the windows, the clipboard and the end of the process. A
 * clipboard write first works out, through copy_exclusions, whether the text contains private text
 * of the user, then opens and writes under clipboard_lock. The two quit answers work on atomics in
 * AppState: quit_now acknowledges a session end or exits, while cancel_quit records the refused
 * request, answers the caller waiting for it and brings the manager up.
 */
#include "commands/window_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "paste/user_clipboard.hpp"
#include "platform/clipboard_access.hpp"
#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "platform/single_instance.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::commands";

// The exclusions of a manager copy. Only a clipboard that carries a marker is looked
// at further, so an ordinary copy costs one look at the markers.
platform::ClipboardExclusions copy_exclusions(const state::AppHandle& app, std::string_view text) {
  // The lambda limits the hold on clipboard_lock to this one look, so it is released before
  // user_clipboard_text does its own locking.
  const bool marked = [&] {
    std::lock_guard lock(app.state().clipboard_lock);
    return platform::clipboard_privacy_markers(app.desktop().clipboard(), app.clock()).any();
  }();
  if (!marked) return {};
  const paste::UserClipboard user = paste::user_clipboard_text(app);
  // The empty check matters because find matches an empty string at position 0, which would make
  // any copy count as containing it. With user text "abc" and a copy "x abc y", find gives 2 and
  // the exclusions are carried if the user's text has a marker; for "x ab y" it gives npos and
  // none are asked for.
  const bool carry = user.clipboard_text && !user.clipboard_text->empty() &&
                     text.find(*user.clipboard_text) != std::string_view::npos && user.privacy.any();
  return carry ? platform::carried_exclusions(user.privacy) : platform::ClipboardExclusions{};
}

}  // namespace

void edit_in_manager(const state::AppHandle& app, const ProgramHooks& hooks, std::string_view id) {
  shell::Shell& shell = app.shell();
  if (shell.has_window(state::kPopupWindow)) (void)shell.hide(state::kPopupWindow);
  if (hooks.open_manager_to_edit) hooks.open_manager_to_edit(id);
}

std::expected<void, std::string> set_clipboard_text(const state::AppHandle& app, std::string_view text) {
  // Must come before the lock below, since copy_exclusions takes clipboard_lock itself.
  const platform::ClipboardExclusions exclusions = copy_exclusions(app, text);
  std::lock_guard lock(app.state().clipboard_lock);
  auto open = platform::clipboard_open(app.desktop().clipboard(), app.clock());
  // A failed open skips the write, and its error takes the same path to a sentence as a failed
  // write.
  auto written = open ? platform::clipboard_set_text(std::move(*open), text, exclusions)
                      : std::expected<void, platform::ClipboardError>(std::unexpected(open.error()));
  if (!written) return std::unexpected(platform::clipboard_error_text(written.error()));
  return {};
}

void quit_now(const state::AppHandle& app) {
  if (app.state().session_ending.load()) {
    app.state().quit_acknowledged.store(true);
    return;
  }
  app.shell().exit(0);
}

void cancel_quit(const state::AppHandle& app, std::string_view reason, std::optional<std::uint64_t> request) {
  state::AppState& state = app.state();
  const std::uint64_t called_off = request.value_or(state.quit_requests.load());
  std::uint64_t recorded = state.quit_cancelled.load();
  // Raises the recorded number to called_off and never lowers it. With 3 recorded and 5 called off
  // it becomes 5; with 7 recorded the loop ends at once and 7 stays. A failed exchange, which the
  // weak form may also report spuriously, reloads recorded, so the comparison repeats with the
  // current value.
  while (recorded < called_off && !state.quit_cancelled.compare_exchange_weak(recorded, called_off)) {
  }
  platform::log::warn(kLogTarget, "the quit was called off: " + std::string(reason));
  // The `vellumo --quit` that asked for this quit hears why it does not happen; one
  // that asked for another quit waits on for that one's outcome.
  const std::optional<std::uint64_t> caller =
      state.quit_callers.with([&](std::vector<std::pair<std::uint64_t, std::uint64_t>>& callers) {
        const auto found = std::ranges::find(callers, called_off, &std::pair<std::uint64_t, std::uint64_t>::first);
        if (found == callers.end()) return std::optional<std::uint64_t>();
        const std::uint64_t launch = found->second;
        // The launch is copied out first because erase invalidates found. With the pair gone, a
        // repeated cancel of the same request finds nobody left to answer.
        callers.erase(found);
        return std::optional<std::uint64_t>(launch);
      });
  if (caller) app.desktop().single_instance().answer_waiting(*caller, reason);
  // The reason is in the manager; a quit asked for from the tray or the command line
  // may have found it hidden.
  shell::Shell& shell = app.shell();
  // A missing manager is not created here; the log and the waiting caller have already been given
  // the reason.
  if (!shell.has_window(state::kManagerWindow)) return;
  (void)shell.show(state::kManagerWindow);
  (void)shell.unminimize(state::kManagerWindow);
  (void)shell.set_focus(state::kManagerWindow);
}

// ---- command rows ---------------------------------------------------------------------

CommandResult edit_in_manager_command(const Call& call) {
  return with_args(
      call,
      [&](std::string id) {
        edit_in_manager(call.app, call.hooks, id);
        return reply_null();
      },
      arg::String{"id"});
}

CommandResult set_clipboard_text_command(const Call& call) {
  return with_args(
      call, [&](std::string text) { return reply_done(set_clipboard_text(call.app, text)); }, arg::String{"text"});
}

CommandResult quit_now_command(const Call& call) {
  quit_now(call.app);
  return reply_null();
}

CommandResult cancel_quit_command(const Call& call) {
  return with_args(
      call,
      [&](std::string reason, std::optional<std::uint64_t> request) {
        cancel_quit(call.app, reason, request);
        return reply_null();
      },
      arg::String{"reason"}, arg::OptionalCount{"request"});
}

}  // namespace vellumo::commands
