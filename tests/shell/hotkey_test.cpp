/*
 * Checks both directions of the hotkey text: parse_hotkey_text turns what a user types into
 * modifier bits and a key code, or an error text, and format_hotkey writes a Hotkey back in one
 * fixed spelling. The error texts are compared in full, so a change of wording fails here.
 */
#include "shell/hotkey.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace vellumo::shell {
namespace {

using namespace modifier;

struct ParseCase {
  std::string_view text;
  std::uint32_t modifiers;
  std::string_view code;
};

// Case and blanks around a token do not matter, and a key may be given by its character, its name
// or its code: "v" and "KeyA" both parse.
constexpr ParseCase kParsed[] = {
    {"ctrl+alt+v", kControl | kAlt, "KeyV"},
    {"Ctrl+Alt+V", kControl | kAlt, "KeyV"},
    {" ctrl + shift + 1 ", kControl | kShift, "Digit1"},
    {"ctrl+alt+shift+f5", kControl | kAlt | kShift, "F5"},
    {"ctrl+super+space", kControl | kSuper, "Space"},
    {"meta+arrowup", kSuper, "ArrowUp"},  // Meta reads as Super
    {"control+option+q", kControl | kAlt, "KeyQ"},
    {"alt+f12", kAlt, "F12"},
    {"ctrl+alt+numpad7", kControl | kAlt, "Numpad7"},
    {"ctrl+,", kControl, "Comma"},
    {"ctrl+alt+\\", kControl | kAlt, "Backslash"},
    {"ctrl+pagedown", kControl, "PageDown"},
    {"ctrl+KeyA", kControl, "KeyA"},
    {"v", 0, "KeyV"},  // no modifier still parses; callers demand one
};

TEST(ParseHotkeyText, Accepted) {
  for (const auto& c : kParsed) {
    auto hk = parse_hotkey_text(c.text);
    // The message is built only when the check fails, so error() is not read from a parsed hotkey.
    ASSERT_TRUE(hk) << c.text << ": " << hk.error();
    EXPECT_EQ(hk->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(hk->code, c.code) << c.text;
  }
}

struct ErrorCase {
  std::string_view text;
  std::string_view error;
};

constexpr std::string_view kFormatTail =
    "\", an hotkey should have the modifiers first and only one main key, for example: \"Shift + Alt + K\"";

TEST(ParseHotkeyText, Refused) {
  // A token of blanks counts as empty. That error quotes the whole text, while an unknown key is
  // quoted alone.
  const ErrorCase cases[] = {
      {"ctrl+", "Found empty token while parsing hotkey: ctrl+"},
      {"ctrl++v", "Found empty token while parsing hotkey: ctrl++v"},
      {"ctrl+ +v", "Found empty token while parsing hotkey: ctrl+ +v"},
      {"", "Found empty token while parsing hotkey: "},
      {"ctrl+alt+f25", "\"f25\" is not recognised as a key for a hotkey"},
      {"ctrl+é", "\"é\" is not recognised as a key for a hotkey"},
      {"ctrl+f01", "\"f01\" is not recognised as a key for a hotkey"},
  };
  for (const auto& c : cases) {
    auto hk = parse_hotkey_text(c.text);
    ASSERT_FALSE(hk) << c.text;
    EXPECT_EQ(hk.error(), c.error) << c.text;
  }
  // Every token here is known, but the shape is wrong: no main key, two main keys, or a modifier
  // after the main key.
  for (std::string_view text : {"ctrl+alt", "ctrl+a+b", "a+ctrl", "shift+v+alt"}) {
    auto hk = parse_hotkey_text(text);
    ASSERT_FALSE(hk) << text;
    EXPECT_EQ(hk.error(), "Invalid hotkey format: \"" + std::string(text) + std::string(kFormatTail)) << text;
  }
}

TEST(ParseHotkeyText, SpellingsOfOneCombinationAreEqual) {
  EXPECT_EQ(parse_hotkey_text("ctrl+alt+v"), parse_hotkey_text("Control + ALT + V"));
  EXPECT_NE(parse_hotkey_text("ctrl+alt+v"), parse_hotkey_text("ctrl+alt+shift+v"));
}

TEST(FormatHotkey, ModifiersInAFixedOrderThenTheCode) {
  struct Case {
    Hotkey hotkey;
    std::string_view text;
  };
  // Super and Meta are written separately, although the parser reads "meta" as kSuper. Without
  // modifiers there is no leading plus.
  const Case cases[] = {
      {{kControl | kAlt, "KeyV"}, "ctrl+alt+KeyV"},
      {{kMeta | kSuper | kShift | kAlt | kControl, "F5"}, "ctrl+alt+shift+super+meta+F5"},
      {{0, "Space"}, "Space"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_hotkey(c.hotkey), c.text);
}

}  // namespace
}  // namespace vellumo::shell
