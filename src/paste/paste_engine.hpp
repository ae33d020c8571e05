#pragma once
// The native end of a paste: the popup hands over the chosen prompt's text (expanded
// except for {clipboard}) and says whether to paste or only to copy. paste_snippet puts
// in the user's own clipboard text, writes the result to the clipboard (keeping it out
// of history, the cloud clipboard and, where the user's text was, monitoring, when it
// embeds a private user text), records the ClipboardSnapshot and the popup size, hides
// the popup, counts the prompt's use, chooses the keystroke the target pastes with
// (offering the text as the primary selection too to a terminal that pastes only that)
// and starts the paste worker.
//
// Threading: main thread (a page command). Locks: store_lock for the clipboard write
// and the records, released before the popup is hidden, taken again for the use count;
// clipboard_lock for the reading and for the write, the target and snapshot locks only
// briefly inside it. A page command reading the clipboard on a task thread can make it
// wait for clipboard_lock, at most the clipboard's read deadline. The worker starts with no lock
// held.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"

namespace vellumo::paste {

// The placeholder the native side fills: the literal eleven characters.
inline constexpr std::string_view kClipboardPlaceholder = "{clipboard}";

// The replies of paste_snippet.
inline constexpr std::string_view kPastedReply = "pasted";
inline constexpr std::string_view kCopiedReply = "copied";

// Every {clipboard} replaced, left to right, by `clipboard_text`; the inserted text is
// not scanned again (a user text holding "{clipboard}" stays as it is).
std::string fill_clipboard_placeholder(std::string_view text, std::string_view clipboard_text);

struct PasteRequest {
  std::string text;               // the prompt text with {clipboard} still in place
  bool paste = false;             // true: paste into the target; false: copy only
  std::optional<std::string> id;  // the prompt whose use is counted
  bool auto_enter = false;        // press Enter after the paste
};

// "pasted" when the worker was started, "copied" when only copied (asked to, or no
// target window: the popup then stays up). Fails with "Couldn't write to the clipboard:
// " and the clipboard error's sentence, leaving snapshot, popup size, popup, use count
// untouched; and, when no thread could be started for the worker or the primary
// selection a terminal needs could not be had, with the worker's general sentence (the
// text is on the clipboard, the popup is shown again).
// The target is last_foreground while keep_open is set (when one was recorded),
// paste_target otherwise. Needs the handle's desktop and shell.
std::expected<std::string, std::string> paste_snippet(const state::AppHandle& app, const PasteRequest& request);

}  // namespace vellumo::paste
