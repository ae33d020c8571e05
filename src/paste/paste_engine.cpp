#include "paste/paste_engine.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "events/events.hpp"
#include "paste/paste_keys.hpp"
#include "paste/paste_worker.hpp"
#include "paste/popup_host.hpp"
#include "paste/user_clipboard.hpp"
#include "platform/clipboard_access.hpp"
#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"
#include "store/library_store.hpp"

namespace vellumo::paste {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::paste";
constexpr std::string_view kWorkerThread = "paste-worker";

// A kept-open popup stays in front while the user clicks back into other programs, so
// the window meant is the last foreign one in front, not the one it was summoned over.
platform::WindowId choose_target(state::AppState& state, bool keep_open) {
  const platform::WindowId summoned = state.paste_target.with([](platform::WindowId w) { return w; });
  if (keep_open) {
    if (const platform::WindowId last = state.last_foreground.get(); last != platform::kNoWindow) return last;
  }
  return summoned;
}

// The user's privacy travels with their text: a write that embeds a non-empty private
// clipboard text is kept out of history and the cloud clipboard, and out of monitoring
// where the user's text was. A prompt that does not embed it carries none.
platform::ClipboardExclusions exclusions_for(bool embeds_clipboard, const UserClipboard& user) {
  const bool carry = embeds_clipboard && user.clipboard_text && !user.clipboard_text->empty() && user.privacy.any();
  return carry ? platform::carried_exclusions(user.privacy) : platform::ClipboardExclusions{};
}

// The first prompt with the id gets one more use. Skipped silently when the library
// cannot be read; "snippets-changed" follows the save attempt, saved or not, so an open
// manager shows what the file holds.
void count_use(const state::AppHandle& app, std::string_view id) {
  std::lock_guard lock(app.state().store_lock);
  auto library = store::load_library(app);
  if (!library) return;
  auto it = std::find_if(library->begin(), library->end(), [&](const store::Snippet& s) { return s.id == id; });
  if (it == library->end()) return;
  if (it->uses < UINT64_MAX) ++it->uses;
  if (auto saved = store::save_library(app, *library); !saved)
    platform::log::warn(kLogTarget, "couldn't save the use count: " + saved.error());
  events::emit_snippets_changed(app);
}

// The keystroke the target pastes with; a terminal that pastes the primary selection
// gets the text there too. False when that selection could not be had.
bool prepare_keys(const state::AppHandle& app, platform::WindowId target, PasteKeys& keys) {
  platform::Desktop& desktop = app.desktop();
  const std::optional<std::string> window_class = desktop.foreground().window_class(target);
  keys = paste_keys_for(window_class ? std::optional<std::string_view>(*window_class) : std::nullopt);
  if (keys.selection != platform::Selection::Primary) return true;
  std::lock_guard clipboard_lock(app.state().clipboard_lock);
  return desktop.clipboard().offer_primary();
}

// Nothing will type the text: the popup comes back and the reply says so, in place of
// "pasted".
std::unexpected<std::string> not_sent(const state::AppHandle& app, std::string_view why) {
  platform::log::warn(kLogTarget, std::string(why) + "; the paste was not sent");
  shell::Shell& shell = app.shell();
  // The keys held since the pick go to the window in front before the popup takes it.
  shell.paste_finished();
  if (shell.has_window(state::kPopupWindow)) {
    (void)shell.show(state::kPopupWindow);
    (void)shell.set_focus(state::kPopupWindow);
  }
  return std::unexpected(std::string(kPasteFailedSentence));
}

}  // namespace

std::string fill_clipboard_placeholder(std::string_view text, std::string_view clipboard_text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(kClipboardPlaceholder, at);
    if (found == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, found - at));
    out.append(clipboard_text);
    at = found + kClipboardPlaceholder.size();
  }
}

std::expected<std::string, std::string> paste_snippet(const state::AppHandle& app, const PasteRequest& request) {
  state::AppState& state = app.state();
  platform::Clipboard& clipboard = app.desktop().clipboard();
  bool keep_open = false;
  platform::WindowId target = platform::kNoWindow;
  {
    std::lock_guard lock(state.store_lock);
    // One reading serves both the target choice and the decision to hide.
    keep_open = state.keep_open.load();
    target = choose_target(state, keep_open);

    const bool embeds_clipboard = request.text.find(kClipboardPlaceholder) != std::string::npos;
    UserClipboard user = user_clipboard_text(app);
    std::string written = fill_clipboard_placeholder(request.text, user.clipboard_text.value_or(std::string()));

    std::unique_lock clipboard_lock(state.clipboard_lock);
    auto open = platform::clipboard_open(clipboard, app.clock());
    auto result = open ? platform::clipboard_set_text(std::move(*open), written, exclusions_for(embeds_clipboard, user))
                       : std::unexpected(open.error());
    if (!result)
      return std::unexpected("Couldn't write to the clipboard: " + platform::clipboard_error_text(result.error()));

    // Read after the write has closed the clipboard: the number the next look compares.
    const std::uint32_t sequence = clipboard.sequence_number();
    clipboard_lock.unlock();
    state.clipboard_snapshot.with([&](std::optional<state::ClipboardSnapshot>& snapshot) {
      snapshot = state::ClipboardSnapshot{std::move(written), std::move(user.clipboard_text), sequence, user.privacy};
    });
    persist_popup_size(app);
  }

  shell::Shell& shell = app.shell();
  const bool goes_ahead = request.paste && target != platform::kNoWindow;
  // Told before the hide gives the focus back: the keys held since the pick wait for the
  // paste's own, not for the focus (paste_thread ends what this starts).
  if (goes_ahead) shell.paste_started();
  // Hidden with no lock held: hiding raises window events whose handler takes store_lock.
  if (goes_ahead && !keep_open) (void)shell.hide(state::kPopupWindow);

  if (request.id) count_use(app, *request.id);

  if (!goes_ahead) return std::string(kCopiedReply);
  PasteStart start{app, target, request.auto_enter};
  if (!prepare_keys(app, target, start.keys)) return not_sent(app, "couldn't offer the text as the primary selection");
  if (!app.desktop().spawner().spawn(std::string(kWorkerThread), [start] { paste_thread(start); }))
    return not_sent(app, "couldn't start the paste worker");
  return std::string(kPastedReply);
}

}  // namespace vellumo::paste
