/*
 * Checks which window is kept as the last one in front while windows of this program, of the
 * desktop shell and of other programs are activated. start_following records the window in front
 * at that moment and then takes the changes the simulated desktop reports; follow passes in a
 * single window by hand. A window that does not qualify leaves the earlier record standing.
 */
#include "platform/foreground_follow.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace vellumo::platform {
namespace {

constexpr ProcessId kOwn = sim::SimForeground::kDefaultOwnProcess;
constexpr WindowId kEditor = 0x51;  // another program's window, recorded first

struct FollowCase {
  const char* name;
  ProcessId process;
  std::optional<std::string> class_name;
  // 0 stands for the window itself; a change reported for a part of it, such as 3, is not
  // recorded.
  std::int32_t object_id;
  bool recorded;
};

// Shell classes are matched whole and by case, so "progman" and "Shell_TrayWnd2" count as ordinary
// windows. What cannot be identified, an unreadable class or process 0, is recorded too.
const FollowCase kFollowCases[] = {
    {"foreign window", 9, "gedit", 0, true},
    {"own window", kOwn, "vellumo", 0, false},
    {"desktop", 9, "Progman", 0, false},
    {"desktop worker", 9, "WorkerW", 0, false},
    {"taskbar", 9, "Shell_TrayWnd", 0, false},
    {"second taskbar", 9, "Shell_SecondaryTrayWnd", 0, false},
    {"Alt+Tab switcher", 9, "TaskSwitcherWnd", 0, false},
    {"foreground staging", 9, "ForegroundStaging", 0, false},
    {"task view", 9, "MultitaskingViewFrame", 0, false},
    {"shell island", 9, "XamlExplorerHostIslandWindow", 0, false},
    {"shell class in another case", 9, "progman", 0, true},
    {"shell class with more after it", 9, "Shell_TrayWnd2", 0, true},
    {"unreadable class", 9, std::nullopt, 0, true},
    {"unknown process", 0, "x", 0, true},
    {"a part of a window", 9, "gedit", 3, false},
};

TEST(ForegroundFollowing, Table) {
  for (const auto& c : kFollowCases) {
    sim::SimDesktop desk;
    auto& fg = desk.foreground();
    fg.add_window(kEditor, 9, "gedit");
    fg.activate(kEditor);
    LastForeground last;
    ASSERT_TRUE(last.start_following(fg));
    // Starting from a known record lets a rejected window show up as kEditor still standing, not
    // merely as an empty record.
    ASSERT_EQ(last.get(), kEditor);

    constexpr WindowId kNext = 0x77;
    fg.add_window(kNext, c.process, c.class_name);
    fg.activate(kNext, c.object_id);
    EXPECT_EQ(last.get(), c.recorded ? kNext : kEditor) << c.name;
  }
}

TEST(ForegroundFollowing, NullWindowAndClosedWindows) {
  sim::SimDesktop desk;
  auto& fg = desk.foreground();
  LastForeground last;
  last.follow(fg, kNoWindow);
  EXPECT_EQ(last.get(), kNoWindow);

  fg.add_window(kEditor, 9, "gedit");
  last.follow(fg, kEditor);
  fg.remove_window(kEditor);
  // Nothing else came to the front: the closed window stays the record.
  fg.activate(kNoWindow);
  EXPECT_EQ(last.get(), kEditor);
}

TEST(ForegroundFollowing, SummonOverOwnWindowKeepsTheRecord) {
  sim::SimDesktop desk;
  auto& fg = desk.foreground();
  fg.add_window(kEditor, 9, "gedit");
  fg.add_window(0x90, kOwn, "vellumo");
  LastForeground last;
  last.follow(fg, kEditor);
  last.follow(fg, 0x90);  // what toggle_popup passes when the manager had the focus
  EXPECT_EQ(last.get(), kEditor);
}

// The watch cannot be stopped: a change the desktop reports after the record (and the
// application state holding it) has gone writes nowhere harmful.
TEST(ForegroundFollowing, ChangesAfterTheRecordIsGoneAreHarmless) {
  sim::SimDesktop desk;
  auto& fg = desk.foreground();
  fg.add_window(kEditor, 9, "gedit");
  {
    LastForeground last;
    // The watch registered here outlives `last`, so the activation after this block still reports
    // to it.
    ASSERT_TRUE(last.start_following(fg));
  }
  fg.activate(kEditor);
  LastForeground next;
  // A second record can follow the same desktop beside the orphaned watch and gets its own
  // changes.
  ASSERT_TRUE(next.start_following(fg));
  fg.add_window(0x77, 9, "xterm");
  fg.activate(0x77);
  EXPECT_EQ(next.get(), 0x77u);
}

TEST(ForegroundFollowing, SeedsAtStartAndWarnsWhenChangesCannotBeFollowed) {
  sim::SimDesktop desk;
  auto& fg = desk.foreground();
  fg.add_window(kEditor, 9, "gedit");
  fg.activate(kEditor);
  fg.fail_watch(true);
  // Must exist before start_following, or the warning would be missed.
  testing::LogCapture log;
  LastForeground last;
  EXPECT_FALSE(last.start_following(fg));
  // The window in front is recorded even though the watch failed, so there is still a window to
  // paste into.
  EXPECT_EQ(last.get(), kEditor);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "WARN|vellumo_lib|couldn't follow the foreground window; a kept-open popup pastes where it was "
                "summoned"});
}

TEST(ForegroundFollowing, NoForegroundWindowAtStartLeavesTheRecordEmpty) {
  sim::SimDesktop desk;
  testing::LogCapture log;
  LastForeground last;
  // Having no window in front is not a failure: following starts, and nothing is logged.
  EXPECT_TRUE(last.start_following(desk.foreground()));
  EXPECT_EQ(last.get(), kNoWindow);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace vellumo::platform
