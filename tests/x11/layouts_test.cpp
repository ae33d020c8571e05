// Keyboard layouts read from the X server's keymap, through the portable clash
// check: which installed layout types a character on a Ctrl+Alt hotkey.
#include <gtest/gtest.h>

#include "platform/layout_names.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;
using namespace hotkey_bits;

struct ClashCase {
  const char* layouts;  // setxkbmap's layout list
  std::uint32_t modifiers;
  const char* code;
  std::optional<LayoutClash> clash;
};

const ClashCase kCases[] = {
    {"us,de", kControl | kAlt, "KeyQ", LayoutClash{"@", "German"}},
    {"us,de", kControl | kAlt | kShift, "KeyQ", LayoutClash{"Ω", "German"}},
    {"us,de", kControl | kAlt, "Digit7", LayoutClash{"{", "German"}},
    // English has no AltGr: Ctrl+Alt+Q types nothing there.
    {"us", kControl | kAlt, "KeyQ", std::nullopt},
    {"ru,us", kControl | kAlt, "KeyQ", std::nullopt},
    // AltGr+J on German is a dead key (dot below): no character.
    {"us,de", kControl | kAlt, "KeyJ", std::nullopt},
    {"fr", kControl | kAlt, "Digit3", LayoutClash{"#", "French"}},
    // The first layout in the keymap's order that types one is named.
    {"fr,de", kControl | kAlt, "KeyE", LayoutClash{"€", "French"}},
    {"us,de", kControl | kAlt | kSuper, "KeyQ", std::nullopt},
};

TEST(X11Layouts, CtrlAltHotkeysClashWithTheFirstLayoutWhoseAltGrTypesACharacter) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = make_desktop({});
  ASSERT_TRUE(desktop) << desktop.error();
  Layouts& layouts = (*desktop)->layouts();
  for (const ClashCase& c : kCases) {
    SCOPED_TRACE(std::string(c.layouts) + " " + c.code);
    ASSERT_EQ(XvfbSession::run({"setxkbmap", c.layouts}), 0);
    EXPECT_EQ(hotkey_layout_clash(layouts, c.modifiers, c.code), c.clash);
  }
}

TEST(X11Layouts, ListsTheKeymapsGroupsInOrderWithTheirNames) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = make_desktop({});
  ASSERT_TRUE(desktop) << desktop.error();
  Layouts& layouts = (*desktop)->layouts();
  ASSERT_EQ(XvfbSession::run({"setxkbmap", "us,de,ru"}), 0);
  const auto handles = layouts.keyboard_layouts();
  std::vector<std::string> names;
  for (LayoutHandle h : handles) names.push_back(layout_display_name(layouts, h));
  EXPECT_EQ(names, (std::vector<std::string>{"English (US)", "German", "Russian"}));

  // A change of the keymap is seen at the next listing.
  ASSERT_EQ(XvfbSession::run({"setxkbmap", "de"}), 0);
  EXPECT_EQ(layouts.keyboard_layouts().size(), 1u);
  EXPECT_EQ(layout_display_name(layouts, 0), "German");
}

}  // namespace
}  // namespace vellumo::platform::x11
