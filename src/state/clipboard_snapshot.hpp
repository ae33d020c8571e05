#pragma once
// What the last paste put on the clipboard, and what the user's clipboard held
// before it, so that the next paste (and the popup's clipboard preview) can look
// past the program's own text. Kept in memory only, in AppState.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clipboard_access.hpp"

namespace vellumo::state {

struct ClipboardSnapshot {
  // Exactly the text written, after {clipboard} was replaced.
  std::string written;
  // The user's clipboard text before the write; absent when it held no text.
  std::optional<std::string> previous;
  // The clipboard's sequence number read right after the write had been closed.
  std::uint32_t sequence = 0;
  // The privacy markers of the user's clipboard before the write.
  platform::ClipboardPrivacy privacy;

  friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

}  // namespace vellumo::state
