/*
 * Checks how the app reacts when its windows are closed, lose the focus or are destroyed, and that
 * window operations are refused while the store lock is held. Tests act as the user through the
 * simulator, whose events reach the app's handler. The results are read from the trace, the window
 * state, the spawner queue and config.json, whose mere existence tells whether the popup's size
 * was saved.
 */
#include "app/window_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "app_fixture.hpp"
#include "store/config_store.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;

class WindowEventsTest : public AppFixture {
 protected:
  // The popup shown with the focus, at 100,100 with an inner size of 450 x 520.
  void show_popup() {
    shell::sim::SimWindow* popup = sim_.find_window("popup");
    popup->position = {100, 100};
    // Inner and outer size are equal, so the popup has no frame and one rectangle serves both the
    // saved size and the border test.
    popup->inner_size = popup->outer_size = {450, 520};
    ASSERT_TRUE(sim_.show("popup"));
    sim_.user_focus("popup");
    // Showing and focusing leave entries of their own, which would otherwise precede those a test
    // expects.
    sim_.clear_trace();
  }

  std::pair<double, double> saved_size() {
    auto config = store::load_config(app_);
    return {config->popup_width, config->popup_height};
  }

  bool popup_visible() { return *sim_.is_visible("popup"); }
};

TEST_F(WindowEventsTest, ClosingThePopupSavesItsSizeAndHidesIt) {
  show_popup();
  // False means that the close did not go through: the window is hidden and lives on.
  EXPECT_FALSE(sim_.request_close("popup"));
  // Hiding the focused popup takes its focus, which hides it (again) as any focus loss does.
  EXPECT_THAT(sim_.trace(),
              ElementsAre("event popup close-requested", "hide popup", "event popup focus-lost", "hide popup"));
  EXPECT_FALSE(popup_visible());
  EXPECT_EQ(saved_size(), std::pair(450.0, 520.0));
  EXPECT_EQ(desk_.spawner().pending(), 0u);  // no release for the popup
}

TEST_F(WindowEventsTest, ClosingTheManagerHidesItAndSchedulesItsRelease) {
  open_manager();
  sim_.clear_trace();
  EXPECT_FALSE(sim_.request_close("main"));
  // One hide only: unlike the popup, the manager is not hidden again by its own focus loss.
  EXPECT_THAT(sim_.trace(), ElementsAre("event main close-requested", "hide main", "event main focus-lost"));
  EXPECT_EQ(desk_.spawner().pending_names(), std::vector<std::string>{"manager-release"});
  // The manager's close does not touch the settings.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json"));
}

TEST_F(WindowEventsTest, AFailedHideIsIgnored) {
  show_popup();
  sim_.fail("hide", "popup", "refused");
  EXPECT_FALSE(sim_.request_close("popup"));
  // The refused hide leaves no warning, and the close is still held back.
  EXPECT_TRUE(log_.empty());
}

// The popup losing the focus: kept open, dragged by the user, or otherwise.
TEST_F(WindowEventsTest, PopupFocusLoss) {
  // The first three fields after the name are the situation at the moment of the blur, the last
  // three the expected result.
  struct Case {
    const char* name;
    bool keep_open;
    bool button_down;
    shell::CursorPosition cursor;
    bool stays_visible;
    bool refocused;
    bool size_saved;
  };
  // The popup covers x 100 to 550 and y 100 to 620. The cursor at 88,632 is 12 outside on both
  // axes and still counts as dragging the border, while x 87 is 13 outside and does not. The first
  // row also has the button down, yet it saves the size and does not refocus, so keep_open takes
  // precedence over the drag.
  const Case cases[] = {
      {"kept open", true, true, {300, 300}, true, false, true},
      {"dragging its border", false, true, {88, 632}, true, true, false},
      {"button down far away", false, true, {87, 300}, false, false, true},
      {"clicked elsewhere", false, false, {300, 300}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier row would make size_saved look true. Removing a file that does not
    // exist is no error.
    std::filesystem::remove(data_dir() / "config.json");
    show_popup();
    // The flag, button and cursor must be in place before the blur, since the outcome depends on
    // all three.
    state_.keep_open.store(c.keep_open);
    sim_.set_primary_button(c.button_down);
    sim_.set_cursor(c.cursor);

    sim_.user_blur("popup");

    EXPECT_EQ(popup_visible(), c.stays_visible);
    EXPECT_EQ(*sim_.is_focused("popup"), c.refocused);
    EXPECT_EQ(std::filesystem::exists(data_dir() / "config.json"), c.size_saved);
    ASSERT_TRUE(sim_.hide("popup"));
  }
}

TEST_F(WindowEventsTest, DestroyingTheManagerDropsItsNoticesAndNothingElseDoes) {
  open_manager();
  state_.notices.with([](auto& q) { q.push_back({"hotkey-failed", "m"}); });
  // Losing and regaining the focus are the events that must leave the queued notice alone.
  sim_.user_blur("main");
  sim_.user_focus("main");
  EXPECT_EQ(state_.notices.with([](auto& q) { return q.size(); }), 1u);
  ASSERT_TRUE(sim_.destroy("main"));
  EXPECT_EQ(state_.notices.with([](auto& q) { return q.size(); }), 0u);
}

// A window operation issued while store_lock is held would re-enter the handler,
// which takes store_lock: the checked shell stops it before the shell sees it.
TEST_F(WindowEventsTest, AWindowOperationUnderTheStoreLockIsCaught) {
  ThrowOnLockViolation throwing;
  // Set up before the lock is taken and through the simulator itself, so the checked shell is not
  // involved. It also empties the trace for the final check.
  show_popup();
  for (const char* op : {"show", "hide", "set_focus", "unminimize", "destroy"}) {
    SCOPED_TRACE(op);
    // Declared outside the try block, so the lock is held through the catch as well and released
    // at the end of each round.
    std::lock_guard lock(state_.store_lock);
    try {
      // Comparing through string_view compares the characters, not the pointers.
      const std::string_view o = op;
      if (o == "show") (void)app_.shell().show("popup");
      if (o == "hide") (void)app_.shell().hide("popup");
      if (o == "set_focus") (void)app_.shell().set_focus("popup");
      if (o == "unminimize") (void)app_.shell().unminimize("popup");
      if (o == "destroy") (void)app_.shell().destroy("popup");
      ADD_FAILURE() << "not caught";
    } catch (const LockViolation& v) {
      EXPECT_EQ(std::string(v.what()),
                "lock order violation: '" + std::string(op) + " popup' issued while holding 'store_lock'");
    }
  }
  // None of the five calls reached the simulator, so the popup is still visible although hide and
  // destroy were among them.
  EXPECT_TRUE(sim_.trace().empty());
  EXPECT_TRUE(popup_visible());
}

}  // namespace
}  // namespace vellumo::app::testing
