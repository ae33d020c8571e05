// The road of a paste on a real X server: our clipboard, the target window brought
// to the front, and XTest's Ctrl+V typed into it, on a Latin and a Cyrillic layout;
// and the user's own clipboard text kept readable past our pastes.
#include <gtest/gtest.h>
// X11 headers after the test framework: their macros (None, Bool) would break it.
#include <X11/XKBlib.h>

#include "platform/clipboard_access.hpp"
#include "platform/keyboard.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

constexpr KeyEvent kCtrlV[] = {
    {vk::kShift, true}, {vk::kAlt, true},  {vk::kControl, true}, {vk::kControl, false},
    {vk::kV, false},    {vk::kV, true},    {vk::kControl, true},
};

std::unique_ptr<Desktop> desktop_or_fail() {
  auto desktop = make_desktop({});
  EXPECT_TRUE(desktop.has_value()) << (desktop ? "" : desktop.error());
  return desktop ? std::move(*desktop) : nullptr;
}

bool write_clipboard(Desktop& desktop, std::string_view text) {
  auto open = clipboard_open(desktop.clipboard(), desktop.clock());
  if (!open) return false;
  return clipboard_set_text(std::move(*open), text, {}).has_value();
}

// Locks the keyboard to a group, as a layout switch by the user does.
bool lock_group(unsigned group) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XkbLockGroup(display, XkbUseCoreKbd, group);
  XSync(display, False);
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  XCloseDisplay(display);
  return state.group == group;
}

struct LayoutCase {
  const char* layouts;  // setxkbmap's layout list
  unsigned group;       // the group the user has switched to
  const char* text;
};

constexpr LayoutCase kLayouts[] = {
    {"us", 0, "Hello, world"},
    // Russian active: V is not a Latin key there; the V key itself must be typed.
    {"us,ru", 1, "Привет, мир — paste ✓"},
    {"ru,us", 0, "text with\nline end"},
    // Dvorak active: the key at the US "V" position types "k" there.
    {"us,dvorak", 1, "on Dvorak"},
};

TEST(X11Paste, CtrlVDeliversTheClipboardTextOnLatinAndCyrillicLayouts) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.layouts);
    DesktopSession session;
    if (!session.available()) GTEST_SKIP() << session.why();
    ASSERT_EQ(XvfbSession::run({"setxkbmap", c.layouts}), 0);
    ASSERT_TRUE(lock_group(c.group));
    auto desktop = desktop_or_fail();
    ASSERT_TRUE(desktop);

    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    auto id = client.wait_for("WINDOW ", 10s);
    ASSERT_TRUE(id);
    const WindowId window = std::stoul(*id);
    ASSERT_TRUE(desktop->foreground().set_foreground(window));
    ASSERT_TRUE(client.wait_for("FOCUS", 5s));
    EXPECT_EQ(desktop->foreground().foreground_window(), window);

    ASSERT_TRUE(write_clipboard(*desktop, c.text));
    EXPECT_EQ(desktop->keyboard().send_keys(kCtrlV), std::size(kCtrlV));
    auto pasted = client.wait_for("TEXT ", 5s);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(from_hex(*pasted), c.text);

    const KeyEvent enter[] = {{vk::kEnter, false}, {vk::kEnter, true}};
    EXPECT_EQ(desktop->keyboard().send_keys(enter), 2u);
    EXPECT_TRUE(client.wait_for("ENTER", 5s));
  }
}

TEST(X11Paste, AKeyWithoutAKeyCodeCutsTheBatchShort) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = desktop_or_fail();
  ASSERT_TRUE(desktop);
  // Virtual key 0x7F (F16) has no key code here: the batch stops there.
  const KeyEvent batch[] = {{vk::kShift, true}, {0x7F, false}, {vk::kV, false}};
  EXPECT_EQ(desktop->keyboard().send_keys(batch), 1u);
}

// The paste engine's rule for the user's clipboard, as it applies it: while the
// clipboard still holds exactly our last write (same sequence number, same text),
// the user's text is the one we saved before writing.
struct Snapshot {
  std::string written;
  std::optional<std::string> previous;
  std::uint32_t sequence = 0;
};

std::optional<std::string> user_text(Desktop& desktop, std::optional<Snapshot>& snapshot) {
  ClipboardReading reading = read_clipboard_with_markers(desktop.clipboard(), desktop.clock());
  if (snapshot && reading.sequence != 0 && reading.sequence == snapshot->sequence && reading.text &&
      *reading.text == snapshot->written)
    return snapshot->previous;
  snapshot.reset();
  return reading.text;
}

void paste(Desktop& desktop, std::optional<Snapshot>& snapshot, const std::string& text) {
  auto previous = user_text(desktop, snapshot);
  ASSERT_TRUE(write_clipboard(desktop, text));
  snapshot = Snapshot{text, previous, desktop.clipboard().sequence_number()};
}

TEST(X11Paste, TheUsersOwnTextSurvivesPastesInARowUntilTheyCopyAgain) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = desktop_or_fail();
  ASSERT_TRUE(desktop);
  Clipboard& clipboard = desktop->clipboard();

  const std::uint32_t before = clipboard.sequence_number();
  ASSERT_TRUE(foreign_copy("the user's text"));
  EXPECT_NE(clipboard.sequence_number(), before) << "another program's copy moves the sequence number";

  std::optional<Snapshot> snapshot;
  paste(*desktop, snapshot, "first paste");
  paste(*desktop, snapshot, "second paste");
  paste(*desktop, snapshot, "third paste");
  EXPECT_EQ(user_text(*desktop, snapshot), "the user's text");
  EXPECT_EQ(foreign_paste(), "third paste") << "other programs see what we wrote";

  // Our writes' own owner-change reports do not move the number a second time.
  const std::uint32_t settled = clipboard.sequence_number();
  EXPECT_EQ(settled, snapshot->sequence);

  // A new copy, even of the same text, is the user's clipboard from then on.
  ASSERT_TRUE(foreign_copy("third paste"));
  EXPECT_NE(clipboard.sequence_number(), settled);
  EXPECT_EQ(user_text(*desktop, snapshot), "third paste");
  EXPECT_FALSE(snapshot.has_value());
}

}  // namespace
}  // namespace vellumo::platform::x11
