// The desktop object itself: its application identity and the data folder's base.
#include <gtest/gtest.h>
#include <glib.h>

#include "platform/x11/x11_desktop.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

// Exercises make_desktop and the object it returns against state the whole process shares: GLib's
// program name and the environment variables HOME, XDG_DATA_HOME and DISPLAY. The first two tests
// need a display session and skip without one; the last needs the connection to fail.
TEST(X11Desktop, ClaimsADesktopFileNameAsTheProgramsIdentityAndRefusesOthers) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = make_desktop({});
  ASSERT_TRUE(desktop) << desktop.error();
  ASSERT_TRUE((*desktop)->claim_app_id("app.vellumo.desktop"));
  EXPECT_STREQ(g_get_prgname(), "app.vellumo.desktop");
  // In turn: empty, a space, an empty part between dots, a part starting with a digit, a slash,
  // and a leading dot. Each must leave the name claimed above in place.
  for (const char* bad : {"", "app vellumo", "app..vellumo", "app.1vellumo", "app/vellumo", ".app"}) {
    EXPECT_FALSE((*desktop)->claim_app_id(bad)) << bad;
    EXPECT_STREQ(g_get_prgname(), "app.vellumo.desktop") << bad;
  }
}

struct RootCase {
  const char* xdg_data_home;  // null: unset
  const char* expected;
};

TEST(X11Desktop, TheDataRootFollowsXdgDataHomeWhenItIsAbsolute) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  auto desktop = make_desktop({});
  ASSERT_TRUE(desktop) << desktop.error();
  // Copied into a string, because the setenv below may invalidate what getenv returned.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", "/home/ann", 1);
  const RootCase cases[] = {
      {"/data/ann", "/data/ann"},
      {nullptr, "/home/ann/.local/share"},
      {"", "/home/ann/.local/share"},
      {"relative/share", "/home/ann/.local/share"},
  };
  // One desktop serves all the cases, so data_root has to follow the variable as it changes after
  // construction.
  for (const RootCase& c : cases) {
    if (c.xdg_data_home) {
      setenv("XDG_DATA_HOME", c.xdg_data_home, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ((*desktop)->data_root(), c.expected) << (c.xdg_data_home ? c.xdg_data_home : "(unset)");
  }
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
}

TEST(X11Desktop, WithoutAnXDisplayItSaysSo) {
  const char* before = getenv("DISPLAY");
  const std::optional<std::string> display = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("DISPLAY", ":4095", 1);  // no server there
  auto desktop = make_desktop({});
  // Put back before the assertions, as a failing ASSERT returns at once and would leave later
  // tests on the dead display.
  if (display) {
    setenv("DISPLAY", display->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  ASSERT_FALSE(desktop);
  EXPECT_EQ(desktop.error(), "Couldn't connect to the X display :4095");
}

}  // namespace
}  // namespace vellumo::platform::x11
