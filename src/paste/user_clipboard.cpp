#include "paste/user_clipboard.hpp"

#include <mutex>
#include <utility>

#include "platform/desktop.hpp"

namespace vellumo::paste {

UserClipboard user_clipboard_text(const state::AppHandle& app) {
  platform::ClipboardReading reading = [&] {
    std::lock_guard lock(app.state().clipboard_lock);
    return platform::read_clipboard_with_markers(app.desktop().clipboard(), app.clock());
  }();
  return app.state().clipboard_snapshot.with([&](std::optional<state::ClipboardSnapshot>& snapshot) {
    const bool still_ours = reading.sequence != 0 && snapshot && snapshot->sequence == reading.sequence &&
                            reading.text && *reading.text == snapshot->written;
    if (still_ours) return UserClipboard{snapshot->previous, snapshot->privacy};
    // Something else was copied since (even the same text raises the sequence
    // number): the user's earlier text is gone for good.
    snapshot.reset();
    return UserClipboard{std::move(reading.text), reading.privacy};
  });
}

}  // namespace vellumo::paste
