/*
 * Turns the text of a key combination into modifier bits plus a key's code value, and writes such
 * a pair back as text. parse_hotkey_text cuts the text at each "+", trims and lower-cases every
 * piece it reaches, tries it as a modifier and then as a key, and stops at the first piece that
 * doesn't fit. The lookups expect that trimming and lower-casing to be done already. What
 * format_hotkey writes for a parsed hotkey reads back as the same hotkey, since key_code_of takes
 * code values as well as names. No state is kept between calls.
 */
#include "shell/hotkey.hpp"

#include <array>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace vellumo::shell {
namespace {

// Changes A to Z alone, whatever the locale; bytes of non-ASCII letters pass through as they are
// and so match no name in the tables.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into the caller's text. Blank text gives an empty view, which the parser
// reports as an empty token.
std::string_view trim_blanks(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Needs no test for npos: a character that isn't blank was found above, so the search from the
  // end finds one too.
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Takes a trimmed, lower-case piece. nullopt is no error yet: the parser then tries the piece as a
// key.
std::optional<std::uint32_t> modifier_of(std::string_view lower) {
  struct Name {
    std::string_view name;
    std::uint32_t bit;
  };
  // Meta and the platform words for the logo key all read as Super.
  constexpr std::array<Name, 10> kNames{{
      {"ctrl", modifier::kControl},
      {"control", modifier::kControl},
      {"alt", modifier::kAlt},
      {"option", modifier::kAlt},
      {"shift", modifier::kShift},
      {"super", modifier::kSuper},
      {"meta", modifier::kSuper},
      {"win", modifier::kSuper},
      {"cmd", modifier::kSuper},
      {"command", modifier::kSuper},
  }};
  for (const auto& n : kNames) {
    if (n.name == lower) return n.bit;
  }
  return std::nullopt;
}

// Named keys: the names the page's hotkey recorder writes, common alternatives,
// and the code values themselves (lower-cased), all mapped to code values.
struct KeyName {
  std::string_view name;
  std::string_view code;
};
constexpr KeyName kKeyNames[] = {
    {"space", "Space"},           {"enter", "Enter"},
    {"return", "Enter"},          {"tab", "Tab"},
    {"backspace", "Backspace"},   {"delete", "Delete"},
    {"del", "Delete"},            {"insert", "Insert"},
    {"ins", "Insert"},            {"home", "Home"},
    {"end", "End"},               {"pageup", "PageUp"},
    {"pagedown", "PageDown"},     {"arrowup", "ArrowUp"},
    {"up", "ArrowUp"},            {"arrowdown", "ArrowDown"},
    {"down", "ArrowDown"},        {"arrowleft", "ArrowLeft"},
    {"left", "ArrowLeft"},        {"arrowright", "ArrowRight"},
    {"right", "ArrowRight"},      {"escape", "Escape"},
    {"esc", "Escape"},            {",", "Comma"},
    {"comma", "Comma"},           {".", "Period"},
    {"period", "Period"},         {";", "Semicolon"},
    {"semicolon", "Semicolon"},   {"/", "Slash"},
    {"slash", "Slash"},           {"-", "Minus"},
    {"minus", "Minus"},           {"=", "Equal"},
    {"equal", "Equal"},           {"'", "Quote"},
    {"quote", "Quote"},           {"`", "Backquote"},
    {"backquote", "Backquote"},   {"[", "BracketLeft"},
    {"bracketleft", "BracketLeft"}, {"]", "BracketRight"},
    {"bracketright", "BracketRight"}, {"\\", "Backslash"},
    {"backslash", "Backslash"},   {"printscreen", "PrintScreen"},
    {"scrolllock", "ScrollLock"}, {"pause", "Pause"},
    {"capslock", "CapsLock"},     {"numlock", "NumLock"},
    {"contextmenu", "ContextMenu"}, {"numpadadd", "NumpadAdd"},
    {"numpadsubtract", "NumpadSubtract"}, {"numpadmultiply", "NumpadMultiply"},
    {"numpaddivide", "NumpadDivide"}, {"numpaddecimal", "NumpadDecimal"},
    {"numpadenter", "NumpadEnter"}, {"numpadequal", "NumpadEqual"},
    {"audiovolumeup", "AudioVolumeUp"}, {"audiovolumedown", "AudioVolumeDown"},
    {"audiovolumemute", "AudioVolumeMute"}, {"mediaplaypause", "MediaPlayPause"},
    {"mediastop", "MediaStop"},   {"mediatracknext", "MediaTrackNext"},
    {"mediatrackprevious", "MediaTrackPrevious"}, {"intlbackslash", "IntlBackslash"},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "1".."24" without a leading zero.
std::optional<int> small_number(std::string_view s, int max) {
  // Two characters at most keep n to 99 or less, so it can't overflow. "05" is refused here, while
  // a lone "0" passes and is refused by the range test below.
  if (s.empty() || s.size() > 2 || (s.size() == 2 && s[0] == '0')) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > max) return std::nullopt;
  return n;
}

// The patterns for letters, digits, numpad digits and function keys come first, so the table needs
// only the remaining keys. A single "f" is the letter, KeyF, and never reaches the function key
// test, which asks for two characters or more.
std::optional<std::string> key_code_of(std::string_view lower) {
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
    return std::string("Key") + static_cast<char>(lower[0] - 'a' + 'A');
  }
  if (lower.size() == 1 && is_digit(lower[0])) return std::string("Digit") + lower[0];
  if (lower.size() == 4 && lower.starts_with("key") && lower[3] >= 'a' && lower[3] <= 'z') {
    return std::string("Key") + static_cast<char>(lower[3] - 'a' + 'A');
  }
  if (lower.size() == 6 && lower.starts_with("digit") && is_digit(lower[5])) {
    return std::string("Digit") + lower[5];
  }
  for (std::string_view prefix : {"numpad", "num"}) {
    // The exact length keeps the two prefixes apart: "num1" and "numpad1" both give Numpad1, while
    // "numlock" fits neither and goes on to the table.
    if (lower.size() == prefix.size() + 1 && lower.starts_with(prefix) && is_digit(lower.back())) {
      return std::string("Numpad") + lower.back();
    }
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    // A number out of range, as in "f25", falls through to the table, which has no such name, and
    // ends as nullopt.
    if (auto n = small_number(lower.substr(1), 24)) return "F" + std::to_string(*n);
  }
  for (const auto& k : kKeyNames) {
    if (k.name == lower || ascii_lower(k.code) == lower) return std::string(k.code);
  }
  return std::nullopt;
}

}  // namespace

std::expected<Hotkey, std::string> parse_hotkey_text(std::string_view text) {
  // Shared by the three ways the order can be wrong; it quotes the whole text, not the piece that
  // failed.
  const auto format_error = [&] {
    return std::unexpected("Invalid hotkey format: \"" + std::string(text) +
                           "\", an hotkey should have the modifiers first and only one main key, "
                           "for example: \"Shift + Alt + K\"");
  };

  std::vector<std::string_view> pieces;
  // Ends only after the piece behind the last "+" is stored, even an empty one: "ctrl+" gives
  // "ctrl" and "", and an empty text gives one empty piece. Both are then refused as empty tokens.
  // The plus key itself therefore can't be written as "+".
  for (std::size_t start = 0;;) {
    const auto plus = text.find('+', start);
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  Hotkey hotkey;
  bool have_key = false;
  for (std::string_view raw : pieces) {
    const std::string_view piece = trim_blanks(raw);
    if (piece.empty()) return std::unexpected("Found empty token while parsing hotkey: " + std::string(text));
    const std::string lower = ascii_lower(piece);
    if (auto bit = modifier_of(lower)) {
      if (have_key) return format_error();  // modifiers come first
      // Repeated modifiers and synonyms merge: "ctrl+control+k" gives the same hotkey as "ctrl+k".
      hotkey.modifiers |= *bit;
      continue;
    }
    auto code = key_code_of(lower);
    // Tested before the count of keys, so in "a+foo" the error names "foo" as unknown instead of
    // complaining of a second key.
    if (!code) return std::unexpected("\"" + std::string(piece) + "\" is not recognised as a key for a hotkey");
    if (have_key) return format_error();  // only one main key
    hotkey.code = std::move(*code);
    have_key = true;
  }
  // Reached with modifiers alone, as in "ctrl+alt".
  if (!have_key) return format_error();
  return hotkey;
}

// Bits other than the five tested are left out of the text. Modifiers 0x9 (kControl and kAlt) with
// code "KeyV" give "ctrl+alt+KeyV".
std::string format_hotkey(const Hotkey& hotkey) {
  std::string out;
  if (hotkey.modifiers & modifier::kControl) out += "ctrl+";
  if (hotkey.modifiers & modifier::kAlt) out += "alt+";
  if (hotkey.modifiers & modifier::kShift) out += "shift+";
  if (hotkey.modifiers & modifier::kSuper) out += "super+";
  if (hotkey.modifiers & modifier::kMeta) out += "meta+";
  return out + hotkey.code;
}

}  // namespace vellumo::shell
