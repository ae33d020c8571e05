#pragma once
// What this process offers on the CLIPBOARD selection: a text and data of named
// formats (targets), and the atoms of the targets that carry the text.
#include <X11/Xlib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

struct ClipboardContent {
  std::optional<std::string> text;  // UTF-8
  std::map<Atom, std::string> data;   // other targets, by atom, as raw bytes
};

// The atoms the selection code speaks. Atoms are the same on every connection to a
// server, so the owner's and the reader's tables agree.
struct SelectionAtoms {
  explicit SelectionAtoms(const XConnection& x);

  Atom clipboard, targets, timestamp, multiple, atom_pair, incr, integer;
  Atom utf8_string, text, string, text_plain_utf8, text_plain;
  Atom clipboard_manager, save_targets;
  Atom password_hint;       // x-kde-passwordManagerHint
  Atom exclude_monitoring;  // the monitoring marker name
  Atom history;             // the history marker name
  Atom transfer;            // the property our own conversions land in

  // The targets a text is offered and asked for as, best first.
  std::vector<Atom> text_targets() const { return {utf8_string, text_plain_utf8, text, string, text_plain}; }
  bool is_text_target(Atom a) const {
    return a == utf8_string || a == text_plain_utf8 || a == text || a == string || a == text_plain;
  }
};

// The value password managers put into x-kde-passwordManagerHint to keep a text out
// of clipboard histories.
inline constexpr std::string_view kPasswordHintSecret = "secret";

// ISO 8859-1 for the STRING target (and back): characters it lacks become '?'.
std::string utf8_to_latin1(std::string_view utf8);
std::string latin1_to_utf8(std::string_view latin1);

}  // namespace vellumo::platform::x11
