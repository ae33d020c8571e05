/*
 * Validates, labels and reports on hotkey texts, keeping no state of its own. parse_hotkey puts
 * two modifier rules on top of the shell parser, and parse_hotkey_or_default turns a refusal into
 * a hotkey that can still be registered. The label functions only split and recase the text, so
 * they also work on one that would not parse.
 */
#include "hotkeys/hotkey_text.hpp"

#include "platform/desktop.hpp"
#include "platform/layout_names.hpp"
#include "store/config.hpp"
#include "store/notices.hpp"
#include "text/case.hpp"
#include "text/utf.hpp"

namespace vellumo::hotkeys {

// The result has at least one piece: an empty text gives one empty string, and "ctrl++" gives
// "Ctrl", "" and "".
std::vector<std::string> hotkey_label(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // Without a further "+", npos as the count takes the rest. After a trailing "+", start equals
    // the size, which substr accepts and answers with an empty view.
    const std::string_view piece = text.substr(start, plus == std::string_view::npos ? plus : plus - start);
    std::string out;
    if (!piece.empty()) {
      // Only the advanced pos matters here: it ends the first character, so one of several bytes
      // is upper-cased whole.
      std::size_t pos = 0;
      (void)text::next_code_point(piece, pos);
      out = text::to_upper(piece.substr(0, pos));
      out += piece.substr(pos);
    }
    pieces.push_back(std::move(out));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return pieces;
}

std::string hotkey_label_text(std::string_view text) {
  std::string out;
  bool first = true;
  for (const std::string& piece : hotkey_label(text)) {
    if (!first) out += '+';
    out += piece;
    first = false;
  }
  return out;
}

namespace {

// Keys that type a character with Shift held: a grab of Shift with one of them would
// take that character (a capital letter, "!", a blank) from every program.
bool types_with_shift(std::string_view code) {
  constexpr std::string_view kCharacterCodes[] = {
      "Space",       "Comma",        "Period",    "Semicolon",     "Slash",     "Minus",          "Equal",
      "Quote",       "Backquote",    "BracketLeft", "BracketRight", "Backslash", "IntlBackslash", "NumpadAdd",
      "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEqual",
  };
  if (code.starts_with("Key") || code.starts_with("Digit")) return true;
  // The length keeps out longer names such as "NumpadEnter"; the numpad keys that type a symbol
  // are in the table.
  if (code.starts_with("Numpad") && code.size() == 7) return true;  // Numpad0..Numpad9
  for (std::string_view c : kCharacterCodes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

std::expected<shell::Hotkey, std::string> parse_hotkey(std::string_view text) {
  auto parsed = shell::parse_hotkey_text(text);
  // The equality means Shift and nothing else: Shift with "KeyA" is refused, while Shift with "F5"
  // or Ctrl+Shift with "KeyA" passes.
  if (parsed && parsed->modifiers != 0 &&
      !(parsed->modifiers == shell::modifier::kShift && types_with_shift(parsed->code))) {
    return *parsed;
  }
  std::string out = "Invalid hotkey \"";
  out += text;
  out += "\": ";
  if (!parsed) {
    out += parsed.error();
  } else if (parsed->modifiers == 0) {
    out += "it needs a modifier (Ctrl, Alt, Shift or Super)";
  } else {
    out += "Shift alone would take a typed character from every program; add Ctrl, Alt or Super";
  }
  return std::unexpected(std::move(out));
}

shell::Hotkey parse_hotkey_or_default(std::string_view text) {
  if (auto parsed = parse_hotkey(text)) return *parsed;
  // The default goes straight to the shell parser, without the modifier rules; the built-in
  // combination serves if even that text fails to parse.
  auto fallback = shell::parse_hotkey_text(store::default_config().hotkey);
  return fallback ? *fallback : shell::Hotkey{shell::modifier::kControl | shell::modifier::kAlt, "KeyV"};
}

void hotkey_layout_notice(const state::AppHandle& app, std::string_view text) {
  // A text that does not parse raises no notice.
  const auto parsed = shell::parse_hotkey_text(text);
  if (!parsed) return;
  const auto clash = platform::hotkey_layout_clash(app.desktop().layouts(), parsed->modifiers, parsed->code);
  if (!clash) return;
  store::push_notice(app, std::string(platform::kHotkeyLayoutNoticeKind),
                     platform::hotkey_layout_message(*clash, hotkey_label_text(text)));
}

std::string hotkey_failed_message(std::string_view text, std::string_view error) {
  std::string out = "Couldn't register the hotkey ";
  out += text;
  out += " (";
  out += error;
  out += "). Another program probably owns it — choose a different combination under Settings → Global hotkey.";
  return out;
}

}  // namespace vellumo::hotkeys
