/*
 * Checks which keyboard layouts type a character with a hotkey's keys, and how layouts and
 * characters are put into words. Simulated layouts from SimDesktop stand in for the real ones, so
 * each character a key gives is set by hand with set_char. A clash found by hotkey_layout_clash
 * carries the character and the layout's name, and hotkey_layout_message turns it into the
 * sentence for the user. Table tests run their rows in one loop and print the row's name or text
 * on failure.
 */
#include "platform/layout_names.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.hpp"
#include "shell/hotkey.hpp"  // only its constants: the bits must be the hotkey service's

namespace vellumo::platform {
namespace {

using namespace hotkey_bits;

// The masks in this file are built from hotkey_bits, while the hotkey service has its own
// constants. If one bit drifted apart, the build stops here.
static_assert(kAlt == shell::modifier::kAlt && kControl == shell::modifier::kControl &&
              kMeta == shell::modifier::kMeta && kShift == shell::modifier::kShift &&
              kSuper == shell::modifier::kSuper);

constexpr LayoutHandle kUs = 0x04090409;
constexpr LayoutHandle kGerman = 0x04070407;
constexpr LayoutHandle kPolish = 0x04150415;

// Leaves the other name fields at their defaults, so a test's expected layout name can come only
// from display_name or, without one, from the handle.
LayoutInfo named(LayoutHandle handle, std::optional<std::string> display_name) {
  LayoutInfo info;
  info.handle = handle;
  info.display_name = std::move(display_name);
  return info;
}

// US types nothing with AltGr; German types @ on Q (and a shifted character with
// Shift), { on 7; Polish types a character on Q too, but comes after German.
struct Desk {
  sim::SimDesktop desk;
  Desk() {
    // The order of adding is part of the data: German and Polish both type on Q, and the Q rows
    // expect the earlier one.
    auto& l = desk.layouts();
    l.add_layout(named(kUs, "US"));
    l.add_layout(named(kGerman, "German"));
    l.add_layout(named(kPolish, "Polish (Programmers)"));
    l.set_char(kGerman, 'Q', false, "@");
    l.set_char(kGerman, 'Q', true, "\u03A9");
    l.set_char(kGerman, '7', false, "{");
    l.set_char(kPolish, 'Q', false, "\u0119");
    l.set_char(kPolish, 'E', false, "\u0119");
  }
  sim::SimLayouts& layouts() { return desk.layouts(); }
};

struct ClashCase {
  const char* name;
  std::uint32_t modifiers;
  const char* code;
  // nullopt means the combination is free on every layout of the desk.
  std::optional<LayoutClash> expected;
};

// Only Ctrl+Alt, with or without Shift, can clash; a missing Ctrl or Alt, or an added Super or
// Meta, gives nullopt even on Q. Shift picks the other character: Ctrl+Alt+Shift+Q finds the one
// set with true. Numpad7 must not be taken for the digit key, or German's { on 7 would be
// reported.
const ClashCase kClashCases[] = {
    {"ctrl+alt+q", kControl | kAlt, "KeyQ", LayoutClash{"@", "German"}},
    {"ctrl+alt+shift+q", kControl | kAlt | kShift, "KeyQ", LayoutClash{"\u03A9", "German"}},
    {"ctrl+alt+7", kControl | kAlt, "Digit7", LayoutClash{"{", "German"}},
    {"ctrl+alt+e (first layout that types wins)", kControl | kAlt, "KeyE", LayoutClash{"\u0119", "Polish (Programmers)"}},
    {"ctrl+alt+super+q", kControl | kAlt | kSuper, "KeyQ", std::nullopt},
    {"ctrl+alt+meta+q", kControl | kAlt | kMeta, "KeyQ", std::nullopt},
    {"ctrl+q", kControl, "KeyQ", std::nullopt},
    {"alt+q", kAlt, "KeyQ", std::nullopt},
    {"ctrl+alt+f5", kControl | kAlt, "F5", std::nullopt},
    {"ctrl+alt+space", kControl | kAlt, "Space", std::nullopt},
    {"ctrl+alt+numpad7", kControl | kAlt, "Numpad7", std::nullopt},
    {"ctrl+alt+v (types nothing anywhere)", kControl | kAlt, "KeyV", std::nullopt},
};

TEST(HotkeyLayoutClash, Table) {
  Desk d;
  for (const auto& c : kClashCases)
    EXPECT_EQ(hotkey_layout_clash(d.layouts(), c.modifiers, c.code), c.expected) << c.name;
}

TEST(HotkeyLayoutClash, BlankControlAndDeadKeysDoNotCount) {
  sim::SimDesktop desk;
  auto& l = desk.layouts();
  // The first layout that types wins, so the four unfit ones come before the fifth: wrongly
  // accepting any of them would put its number in the result instead of "5".
  for (LayoutHandle h : {1u, 2u, 3u, 4u, 5u}) l.add_layout(named(h, std::to_string(h)));
  // Layout 1: a dead key (the desktop reports nothing).
  l.set_char(2, 'Q', false, " ");
  l.set_char(3, 'Q', false, "\x1b");
  // One blank is enough to rule out the whole string, although it begins with a letter.
  l.set_char(4, 'Q', false, "a\u00A0");
  l.set_char(5, 'Q', false, "\u20AC");
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(hotkey_layout_clash(l, kControl | kAlt, "KeyQ"), (LayoutClash{"\u20AC", "5"}));
}

TEST(HotkeyLayoutClash, NoLayoutsNoClash) {
  sim::SimDesktop desk;
  EXPECT_EQ(hotkey_layout_clash(desk.layouts(), kControl | kAlt, "KeyQ"), std::nullopt);
}

TEST(HotkeyLayoutMessage, SentenceNamesLayoutLabelAndCharacter) {
  Desk d;
  auto clash = hotkey_layout_clash(d.layouts(), kControl | kAlt, "KeyQ");
  // Stops the test here on no clash, since the next check dereferences it.
  ASSERT_TRUE(clash);
  // The key label goes in as the caller wrote it; the layout name and the character come from the
  // clash.
  EXPECT_EQ(hotkey_layout_message(*clash, "Ctrl+Alt+Q"),
            "On your German keyboard layout, Ctrl+Alt+Q is how you type @, and Vellumo takes it while it runs. "
            "Choose another combination under Settings \u2192 Global hotkey.");
}

struct NameCase {
  const char* name;
  // Filled in the order handle, display name, layout text, language.
  LayoutInfo info;
  const char* expected;
};

// The first name that isn't empty wins: display name, layout text, language, then the handle.
// Names are cut at their first NUL before that test, so "\0X" counts as empty. The explicit
// lengths keep the NUL in the string: "German", NUL and "junk" make 11 bytes. The handle is
// written in upper-case hex, padded to 8 digits but not cut to them: 0x0409 gives 00000409, and
// 0x1F0C00409 keeps its 9.
const NameCase kNameCases[] = {
    {"display name", {0x04070407, "German", "German text", "Deutsch"}, "German"},
    {"layout text", {0x04070407, std::nullopt, "German text", "Deutsch"}, "German text"},
    {"empty display name", {0x04070407, "", "German text", "Deutsch"}, "German text"},
    {"display name empty before its NUL", {0x04070407, std::string("\0X", 2), "German text", "Deutsch"}, "German text"},
    {"display name cut at its NUL", {0x04070407, std::string("German\0junk", 11), std::nullopt, std::nullopt}, "German"},
    {"language", {0x04070407, std::nullopt, std::nullopt, "Deutsch (Deutschland)"}, "Deutsch (Deutschland)"},
    {"handle", {0x04070407, std::nullopt, "", ""}, "04070407"},
    {"short handle padded", {0x0409, std::nullopt, std::nullopt, std::nullopt}, "00000409"},
    {"variant handle", {0xF0C00409, std::nullopt, std::nullopt, std::nullopt}, "F0C00409"},
    {"wide handle", {0x1F0C00409ULL, std::nullopt, std::nullopt, std::nullopt}, "1F0C00409"},
};

TEST(LayoutDisplayName, FallBackChain) {
  for (const auto& c : kNameCases) EXPECT_EQ(layout_display_name(c.info), c.expected) << c.name;
}

// With no layout information to draw on, the fallback must still show the number the caller
// passed.
TEST(LayoutDisplayName, NamesTheHandleAskedAbout) {
  sim::SimDesktop desk;
  // A layout the desktop knows nothing about.
  EXPECT_EQ(layout_display_name(desk.layouts(), 0xABCD), "0000ABCD");
}

struct SpaceCase {
  const char* text;
  bool expected;
};

// One space or control character fails the whole text, as in "a b", and so does an empty text.
// U+200B passes because Unicode doesn't class it as white space, despite its place right after
// U+200A.
const SpaceCase kSpaceCases[] = {
    {"@", true},         {"\u00E9", true},    {"\u20AC", true},     {"ab", true},         {"", false},
    {" ", false},        {"\t", false},       {"\r", false},        {"\x7f", false},      {"\u0085", false},
    {"\u009F", false},   {"\u00A0", false},   {"\u1680", false},    {"\u2000", false},    {"\u200A", false},
    {"\u200B", true},    {"\u2028", false},   {"\u2029", false},    {"\u202F", false},    {"\u205F", false},
    {"\u3000", false},   {"a b", false},
};

TEST(HasNoSpaceOrControl, Table) {
  for (const auto& c : kSpaceCases) EXPECT_EQ(has_no_space_or_control(c.text), c.expected) << c.text;
  // Needs an explicit length: a NUL would end the table's C strings before it was seen.
  EXPECT_FALSE(has_no_space_or_control(std::string("a\0", 2)));
}

TEST(KeyCharOnLayout, InvalidBytesBecomeReplacementCharacters) {
  sim::SimDesktop desk;
  desk.layouts().add_layout(named(1, std::nullopt));
  // The byte 0xFF can't occur in UTF-8, so it must come out as one U+FFFD rather than reach the
  // caller raw.
  desk.layouts().set_char(1, 'Q', false, "\xff");
  EXPECT_EQ(key_char_on_layout(desk.layouts(), 1, 'Q', false), "\uFFFD");
}

}  // namespace
}  // namespace vellumo::platform
