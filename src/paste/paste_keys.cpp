/*
 * Turns a window class into the key batch that pastes there and the selection the text is fetched
 * from. The class is looked up in a fixed table first, then tested for "term", and Ctrl+V is what
 * remains. The result goes to the paste worker, which sends its events as one batch and counts
 * fetches on its selection.
 */
#include "paste/paste_keys.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vellumo::paste {
namespace {

namespace vk = platform::vk;
using platform::KeyEvent;
using platform::Selection;

// True marks a key going up: after the three releases come Ctrl down, V down, V up, Ctrl up, so no
// modifier stays pressed.
constexpr std::array<KeyEvent, 7> kCtrlV{{
    {vk::kShift, true},
    {vk::kAlt, true},
    {vk::kControl, true},
    {vk::kControl, false},
    {vk::kV, false},
    {vk::kV, true},
    {vk::kControl, true},
}};
constexpr std::array<KeyEvent, 9> kCtrlShiftV{{
    {vk::kShift, true},
    {vk::kAlt, true},
    {vk::kControl, true},
    {vk::kControl, false},
    {vk::kShift, false},
    {vk::kV, false},
    {vk::kV, true},
    {vk::kShift, true},
    {vk::kControl, true},
}};
constexpr std::array<KeyEvent, 7> kShiftInsert{{
    {vk::kShift, true},
    {vk::kAlt, true},
    {vk::kControl, true},
    {vk::kShift, false},
    {vk::kInsert, false},
    {vk::kInsert, true},
    {vk::kShift, true},
}};

// The events are a span over the static array above, so copies of these constants stay valid on
// the worker's thread.
constexpr PasteKeys kPasteCtrlV{"Ctrl+V", kCtrlV, Selection::Clipboard};
constexpr PasteKeys kPasteCtrlShiftV{"Ctrl+Shift+V", kCtrlShiftV, Selection::Clipboard};
constexpr PasteKeys kPasteShiftInsert{"Shift+Insert", kShiftInsert, Selection::Primary};

struct Terminal {
  std::string_view window_class;  // WM_CLASS's class, compared ignoring ASCII case
  const PasteKeys* keys;
};

// The terminals' own window classes and the keystroke each pastes the clipboard with
// by default (xterm and urxvt paste only the primary selection).
constexpr std::array<Terminal, 19> kTerminals{{
    {"XTerm", &kPasteShiftInsert},
    {"UXTerm", &kPasteShiftInsert},
    {"URxvt", &kPasteShiftInsert},
    // The VTE terminals.
    {"Gnome-terminal", &kPasteCtrlShiftV},
    {"Xfce4-terminal", &kPasteCtrlShiftV},
    {"Lxterminal", &kPasteCtrlShiftV},
    {"Tilix", &kPasteCtrlShiftV},
    {"Terminator", &kPasteCtrlShiftV},
    {"Mate-terminal", &kPasteCtrlShiftV},
    {"Guake", &kPasteCtrlShiftV},
    {"Tilda", &kPasteCtrlShiftV},
    {"Sakura", &kPasteCtrlShiftV},
    {"konsole", &kPasteCtrlShiftV},
    {"yakuake", &kPasteCtrlShiftV},
    {"Alacritty", &kPasteCtrlShiftV},
    {"kitty", &kPasteCtrlShiftV},
    {"org.wezfurlong.wezterm", &kPasteCtrlShiftV},
    {"st-256color", &kPasteCtrlShiftV},
    {"St", &kPasteCtrlShiftV},
}};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  // Taken as unsigned char because std::tolower is undefined for negative values, which non-ASCII
  // bytes can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

PasteKeys ctrl_v() { return kPasteCtrlV; }

PasteKeys paste_keys_for(std::optional<std::string_view> window_class) {
  if (!window_class) return kPasteCtrlV;
  const std::string lower = ascii_lower(*window_class);
  // Whole names are compared, so "St" does not match "studio". The table must come before the
  // "term" test, or "Tilix" would work but "Xfce4-terminal" would get Shift+Insert.
  for (const Terminal& t : kTerminals)
    if (ascii_lower(t.window_class) == lower) return *t.keys;
  // An empty class ends here too and gets Ctrl+V.
  return lower.find("term") != std::string::npos ? kPasteShiftInsert : kPasteCtrlV;
}

}  // namespace vellumo::paste
