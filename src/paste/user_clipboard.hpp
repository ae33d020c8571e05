#pragma once
// The user's own clipboard text, looked up past the program's own last paste: while
// the clipboard still holds exactly what paste_snippet last wrote, the answer is the
// text (and privacy markers) the user had before that write, so pastes in a row keep
// offering the user's text instead of the program's.
//
// Threading: any thread (the page command runs as a task, the paste on the main
// thread). Takes clipboard_lock for the reading, then the clipboard_snapshot lock,
// inside or without store_lock; the caller must not hold clipboard_lock. Clipboard text is the user's: never log it.
#include <optional>
#include <string>

#include "platform/clipboard_access.hpp"
#include "state/app_handle.hpp"

namespace vellumo::paste {

struct UserClipboard {
  // Absent when the clipboard holds no text or cannot be read.
  std::optional<std::string> clipboard_text;
  platform::ClipboardPrivacy privacy;
  friend bool operator==(const UserClipboard&, const UserClipboard&) = default;
};

// Reads the clipboard (text, markers, sequence number). When it still holds the
// snapshot's write (a non-zero sequence number equal to the snapshot's, and the same
// text byte for byte) the snapshot's `previous` text and privacy come back and the
// snapshot stays; otherwise the snapshot is dropped and what was read comes back.
// Uses the handle's desktop clipboard and clock.
UserClipboard user_clipboard_text(const state::AppHandle& app);

}  // namespace vellumo::paste
