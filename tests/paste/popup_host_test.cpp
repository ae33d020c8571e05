/*
 * Checks how the popup is placed, summoned, hidden and measured. Placement is a pure calculation
 * and is tested from a table; the other tests run on a simulated desktop and shell, where
 * toggle_popup is called as a hotkey press would call it. What a press does depends on state kept
 * between presses: whether the popup is visible and focused, and flags such as hotkey_released and
 * keep_open. Most checks read the shell's trace or events, or the stored settings. The last part
 * swaps in a shell that checks locks, to show that no window is shown, hidden or focused while
 * store_lock is held.
 */
#include "paste/popup_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/lock_checked_shell.hpp"
#include "platform/foreground_follow.hpp"
#include "platform/log_capture.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "support/sim_app.hpp"

namespace vellumo::paste {
namespace {

using vellumo::testing::SimApp;

using shell::CursorPosition;
using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using Trace = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The ends of the 32-bit range, which a position too large for it is held to: a cursor at 1e12
// gives kMax, one at -1e12 gives kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Both rectangles of the Monitor get the same values, so a panel shows up only as a work area with
// a shifted origin and a smaller height.
Monitor monitor(PhysicalPosition work_origin, PhysicalSize work_size, double scale = 1.0) {
  return Monitor{work_origin, work_size, work_origin, work_size, scale};
}

// ---- placement ------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  CursorPosition cursor;
  std::optional<Monitor> monitor;
  // In physical pixels at the popup's present scale. With none there is nothing to clamp against,
  // and the cursor position is just rounded.
  std::optional<PhysicalSize> size;
  // The scale that size was measured at. The clamp needs the size the popup will have on the
  // cursor's monitor, which is size * monitor scale / popup_scale.
  std::optional<double> popup_scale;
  PhysicalPosition expected;
};

// Also the monitor of the simulated desktop in the tests further down.
const Monitor kFullHd = monitor({0, 0}, {1920, 1080});
// A panel of 32 pixels along the top of a second monitor left of the first.
const Monitor kLeftPanelled = monitor({-1920, 32}, {1920, 1048});

// The upper limit on each axis is origin + work size - popup size: 1920 - 400 = 1520 and 1080 -
// 500 = 580. At monitor scale 1.5 the popup counts as 600x750, so the limits are 1320 and 330. The
// origin wins over that limit: a width of 2500 gives 1920 - 2500 = -580, and the popup goes to 0,
// with its top-left corner in sight. Where the cursor or the limit is NaN, the other one of the
// two is the result.
const PlacementCase kPlacements[] = {
    {"inside: at the cursor", {100, 200}, kFullHd, PhysicalSize{400, 500}, 1.0, {100, 200}},
    {"bottom-right corner: touches the work area's corner", {1919, 1079}, kFullHd, PhysicalSize{400, 500}, 1.0,
     {1520, 580}},
    {"exactly fits at the limit", {1520, 580}, kFullHd, PhysicalSize{400, 500}, 1.0, {1520, 580}},
    {"work area with an offset origin", {-10, 1070}, kLeftPanelled, PhysicalSize{400, 500}, 1.0, {-400, 580}},
    {"above the work area: pushed down to its origin", {-1000, 5}, kLeftPanelled, PhysicalSize{400, 500}, 1.0,
     {-1000, 32}},
    {"monitor 1.5, popup 1.0: 400x500 clamps as 600x750", {1900, 1000}, monitor({0, 0}, {1920, 1080}, 1.5),
     PhysicalSize{400, 500}, 1.0, {1320, 330}},
    {"monitor 1.0, popup 2.0: 800x1000 clamps as 400x500", {1900, 1000}, kFullHd, PhysicalSize{800, 1000}, 2.0,
     {1520, 580}},
    {"popup scale unreadable: taken as 1.0", {1900, 1000}, monitor({0, 0}, {1920, 1080}, 1.5),
     PhysicalSize{400, 500}, std::nullopt, {1320, 330}},
    {"larger than the work area: top-left aligned", {900, 900}, kFullHd, PhysicalSize{2500, 1500}, 1.0, {0, 0}},
    {"larger, on the offset monitor", {-5, 500}, kLeftPanelled, PhysicalSize{2500, 1500}, 1.0, {-1920, 32}},
    {"no monitor under the cursor: unclamped", {5000.4, -300.6}, std::nullopt, PhysicalSize{400, 500}, 1.0,
     {5000, -301}},
    {"size unreadable: unclamped", {1919, 1079}, kFullHd, std::nullopt, 1.0, {1919, 1079}},
    {"halves round away from zero", {10.5, -10.5}, std::nullopt, std::nullopt, 1.0, {11, -11}},
    {"NaN cursor: goes to the limit", {kNaN, kNaN}, kFullHd, PhysicalSize{400, 500}, 1.0, {1520, 580}},
    {"NaN popup scale: NaN limit keeps the cursor", {1900, 1000}, kFullHd, PhysicalSize{400, 500}, kNaN,
     {1900, 1000}},
    {"NaN without a monitor: 0", {kNaN, 7}, std::nullopt, std::nullopt, 1.0, {0, 7}},
    {"beyond 32 bits: saturated", {1e12, -1e12}, std::nullopt, std::nullopt, 1.0, {kMax, kMin}},
};

TEST(PopupPlacement, Table) {
  for (const auto& c : kPlacements) {
    EXPECT_EQ(popup_position(c.cursor, c.monitor, c.size, c.popup_scale), c.expected) << c.name;
  }
}

// ---- the popup host on the simulated shell ----------------------------------------

constexpr platform::WindowId kEditor = 0x51;

// The starting point of each test: the editor is in front, so a summon takes it as the paste
// target, and the cursor is at a place where the popup fits without being moved.
class PopupHostTest : public ::testing::Test {
 protected:
  PopupHostTest() {
    sim.build_popup();
    sim.desk.foreground().add_window(kEditor, 7, "gedit");
    sim.desk.foreground().activate(kEditor);
    sim.shell.add_monitor(kFullHd);
    sim.shell.set_cursor(CursorPosition{300, 400});
  }

  state::AppHandle& app() { return sim.app; }
  bool visible() { return sim.shell.find_window("popup")->visible; }
  bool focused() { return sim.shell.find_window("popup")->focused; }
  // Gives back a copy, so no reference to the guarded value outlives the callback.
  platform::WindowId target() {
    return sim.state.paste_target.with([](platform::WindowId& w) { return w; });
  }
  // Loads the settings afresh at each call, so a check sees what was stored and not what a test
  // last held; value() throws if the load fails.
  store::Config config() { return store::load_config(app()).value(); }
  // A failed assertion here leaves only this helper; the test that called it goes on.
  void write_config(const store::Config& c) { ASSERT_TRUE(store::save_config(app(), c)); }

  SimApp sim;
};

TEST_F(PopupHostTest, SummonRemembersTheTargetRecordsTheFirstPopupAndShowsInOrder) {
  // Set beforehand so that the summon has something to clear; otherwise the check on the flag
  // below would hold without it.
  sim.state.hotkey_released.store(true);
  sim.shell.clear_trace();
  toggle_popup(app());

  // The popup is moved before it is shown, so it does not appear at its old place first, and the
  // page hears "popup-shown" only once the window has the focus. The focus-gained entry comes from
  // the shell, in the midst of set_focus.
  EXPECT_EQ(sim.shell.trace(), (Trace{"emit first-popup", "set_position popup 300,400", "show popup",
                                      "set_focus popup", "event popup focus-gained", "emit popup-shown"}));
  EXPECT_TRUE(visible());
  EXPECT_TRUE(focused());
  EXPECT_EQ(target(), kEditor);
  EXPECT_EQ(sim.state.last_foreground.get(), kEditor);
  EXPECT_FALSE(sim.state.hotkey_released.load()) << "cleared at every summon";
  EXPECT_TRUE(sim.state.popup_seen.load());
  EXPECT_TRUE(config().popup_seen);
}

// Presses in a row, with and without a release between them, and a click elsewhere.
TEST_F(PopupHostTest, ToggleStateMachine) {
  // A press has three outcomes: a hidden popup is summoned, a visible one without the focus gets
  // it back, and a focused one is hidden, but only if the hotkey was released since the summon.
  // Without that last condition the key's own repeat would close the popup it had just opened.
  toggle_popup(app());
  ASSERT_TRUE(visible() && focused());

  toggle_popup(app());  // the key is still held: the popup it just opened stays
  EXPECT_TRUE(visible() && focused());

  sim.shell.user_blur("popup", kEditor);  // the user clicks into the editor
  sim.state.hotkey_released.store(true);
  toggle_popup(app());  // visible without the focus: the focus comes back
  EXPECT_TRUE(visible() && focused());

  // hotkey_released is not set again here: giving the focus back leaves it as it was, and only a
  // summon clears it. So the next press hides the popup.
  sim.state.keep_open.store(true);
  toggle_popup(app());  // focused and released: hidden, keep-open ends
  EXPECT_FALSE(visible());
  EXPECT_FALSE(sim.state.keep_open.load());

  sim.shell.clear_emitted();
  toggle_popup(app());  // summoned again: only "popup-shown" this time
  EXPECT_TRUE(visible() && focused());
  EXPECT_EQ(sim.event_names(), (std::vector<std::string>{"popup-shown"}));
}

// The window manager names the popup as in front only some time after it took the
// focus: a press after a release closes the popup that takes the keys all the same.
TEST_F(PopupHostTest, APressOverThePopupWithTheFocusClosesItBeforeTheWindowManagerNamesItInFront) {
  toggle_popup(app());
  ASSERT_TRUE(visible() && focused());
  // Now the desktop names the editor as in front while the shell still reports the popup as
  // focused. The toggle must go by the shell; going by the desktop it would focus the popup again
  // instead of closing it.
  sim.desk.foreground().activate(kEditor);  // the window manager is late
  sim.state.hotkey_released.store(true);
  toggle_popup(app());
  EXPECT_FALSE(visible());
}

TEST_F(PopupHostTest, SummonedOverTheManagerHasNoTarget) {
  sim.build_manager();  // shown and focused: the manager is the foreground window
  // Read once the manager is up, so the comparison below covers the toggle alone.
  const platform::WindowId before = sim.state.last_foreground.get();
  toggle_popup(app());
  EXPECT_EQ(target(), platform::kNoWindow);
  EXPECT_EQ(sim.state.last_foreground.get(), before) << "the program's own windows are never followed";
}

// Summoned again before the window manager has given the focus back after the popup's
// own hide, the desktop still names the popup as in front: the popup is over the
// window it was over before, and a paste goes there, not nowhere.
TEST_F(PopupHostTest, SummonedAgainWhileTheHiddenPopupIsStillInFrontKeepsItsTarget) {
  toggle_popup(app());
  ASSERT_EQ(target(), kEditor);
  hide_popup(app());
  // Unlike the manager, which leaves a summon without a target, the popup's own window in front
  // keeps the target remembered from the summon before.
  sim.desk.foreground().activate(*sim.shell.native_window("popup"));  // the window manager is late
  toggle_popup(app());
  EXPECT_TRUE(visible());
  EXPECT_EQ(target(), kEditor);
}

// Without a popup window the toggle stops before it emits or records anything, so the first popup
// still counts as unseen.
TEST_F(PopupHostTest, NoPopupWindowNoEffect) {
  SimApp bare;
  bare.shell.clear_trace();
  toggle_popup(bare.app);
  EXPECT_TRUE(bare.shell.trace().empty());
  EXPECT_FALSE(bare.state.popup_seen.load());
}

// Recording the first popup is a side matter: whether the settings are locked or cannot be saved,
// the event goes out and the summon runs to its end. Locked settings are skipped silently, while a
// failed save is logged twice, by the store and by the popup host.
TEST_F(PopupHostTest, FirstPopupIsSentEvenWhenItCannotBeRecorded) {
  struct Case {
    const char* name;
    bool config_locked;
    bool save_fails;
    bool seen_before;
    bool config_written;
    bool first_popup_sent;
    // How each line begins; what follows the colon is the error's own text and is not compared.
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"settings locked", true, false, false, false, true, {}},
      {"save fails", false, true, false, false, true,
       {"WARN|vellumo_lib::store|couldn't save the settings:",
        "WARN|vellumo_lib::paste|couldn't record the first popup:"}},
      {"already seen this run", false, false, true, false, false, {}},
  };
  for (const auto& c : cases) {
    // A new program for each case, since popup_seen and the settings file would carry over from
    // one to the next.
    SimApp s;
    s.build_popup();
    s.state.config_locked.store(c.config_locked);
    s.state.popup_seen.store(c.seen_before);
    // A folder where write_atomic's temporary file would go makes the save fail.
    if (c.save_fails) std::filesystem::create_directories(store::data_dir(s.app) / "config.json.tmp");
    platform::testing::LogCapture log;
    toggle_popup(s.app);

    const auto names = s.event_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "first-popup"), c.first_popup_sent ? 1 : 0) << c.name;
    // The last event is the end of the summon, so a failed record has not cut it short.
    EXPECT_EQ(names.back(), "popup-shown") << c.name;
    EXPECT_EQ(std::filesystem::exists(store::config_path(s.app)), c.config_written) << c.name;
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), c.logs.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.logs[i], 0), 0u) << lines[i];
  }
}

// ---- size persistence ---------------------------------------------------------------

TEST_F(PopupHostTest, PersistPopupSizeTable) {
  struct Case {
    const char* name;
    PhysicalSize inner;
    double scale;
    double stored_width, stored_height;
    bool written;
    double width, height;
  };
  // Sizes are divided by the scale before they are compared and stored: 630 / 1.5 = 420. At scale
  // 2, 841x1039 is 420.5x519.5, half a pixel from the stored 420x520 on both axes, and is not
  // written. A difference of exactly 1, as 521 against 520, is enough, and a scale of 0 must be
  // turned away before the division.
  const Case cases[] = {
      {"new size at scale 1.5, stored in logical pixels", {630, 780}, 1.5, 0, 0, true, 420, 520},
      {"less than one logical pixel on both axes: no write", {841, 1039}, 2.0, 420, 520, false, 420, 520},
      {"one axis off by a whole pixel: both written", {420, 521}, 1.0, 420, 520, true, 420, 521},
      {"fractions kept", {631, 781}, 1.5, 0, 0, true, 631 / 1.5, 781 / 1.5},
      {"a scale of 0 is no scale: nothing written", {630, 780}, 0.0, 0, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    store::Config stored;
    stored.popup_width = c.stored_width;
    stored.popup_height = c.stored_height;
    write_config(stored);
    const auto before = std::filesystem::last_write_time(store::config_path(app()));
    // The file is made an hour old so that a rewrite shows in its time even where the clock or
    // file system is too coarse to tell two quick writes apart. The time is then read back, as the
    // file system may have rounded it.
    std::filesystem::last_write_time(store::config_path(app()), before - std::chrono::hours(1));
    const auto aged = std::filesystem::last_write_time(store::config_path(app()));

    auto* popup = sim.shell.find_window("popup");
    popup->inner_size = c.inner;
    popup->scale_factor = c.scale;
    {
      // The size is saved with store_lock held by the caller; the block lets it go before the
      // results are read.
      std::lock_guard lock(sim.state.store_lock);
      persist_popup_size(app());
    }
    EXPECT_EQ(std::filesystem::last_write_time(store::config_path(app())) != aged, c.written) << c.name;
    EXPECT_DOUBLE_EQ(config().popup_width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(config().popup_height, c.height) << c.name;
  }
}

TEST_F(PopupHostTest, PersistPopupSizeSkipsWithoutAMessage) {
  platform::testing::LogCapture log;
  sim.shell.find_window("popup")->inner_size = {500, 600};
  std::lock_guard lock(sim.state.store_lock);

  sim.state.config_locked.store(true);
  persist_popup_size(app());
  EXPECT_FALSE(std::filesystem::exists(store::config_path(app()))) << "locked settings";
  sim.state.config_locked.store(false);

  // Each scripted failure spoils one reading. By the last call of this test both size and scale
  // can be read again, and it gets as far as the save.
  sim.shell.fail("inner_size", "popup", "gone");
  persist_popup_size(app());
  sim.shell.fail("scale_factor", "popup", "gone");
  persist_popup_size(app());
  EXPECT_FALSE(std::filesystem::exists(store::config_path(app()))) << "unreadable size or scale";
  EXPECT_TRUE(log.lines().empty());

  // A folder in the place of the temporary file makes the save fail. Unlike the skips above, this
  // is logged: first by the store, then by the popup host, whose line is checked.
  std::filesystem::create_directories(store::data_dir(app()) / "config.json.tmp");
  persist_popup_size(app());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].rfind("WARN|vellumo_lib::paste|couldn't save the popup size: ", 0), 0u);
}

TEST_F(PopupHostTest, HidePopupClearsKeepOpenSavesTheSizeThenHides) {
  toggle_popup(app());
  sim.state.keep_open.store(true);
  sim.shell.find_window("popup")->inner_size = {500, 600};
  sim.shell.clear_trace();
  hide_popup(app());
  EXPECT_FALSE(sim.state.keep_open.load());
  EXPECT_FALSE(visible());
  // The popup's scale is 1 here, so the logical size stored equals the 500x600 pixels set above.
  EXPECT_EQ(config().popup_width, 500);
  EXPECT_EQ(config().popup_height, 600);
  EXPECT_EQ(sim.shell.trace(), (Trace{"hide popup", "event popup focus-lost"}));
}

// ---- pointer near the popup ----------------------------------------------------------

TEST_F(PopupHostTest, PointerInPopupTable) {
  auto* popup = sim.shell.find_window("popup");
  popup->position = {100, 200};
  popup->outer_size = {400, 500};
  struct Case {
    const char* name;
    bool button;
    CursorPosition cursor;
    bool expected;
  };
  // The popup covers 100 to 500 across and 200 to 700 down. With 12 pixels added on each side, 88
  // to 512 and 188 to 712 count as near, edges included. A NaN cursor compares false with each
  // edge and so is outside.
  const Case cases[] = {
      {"inside, button down", true, {300, 400}, true},
      {"inside, button up", false, {300, 400}, false},
      {"12 px left and above (edge included)", true, {88, 188}, true},
      {"12 px right and below (edge included)", true, {512, 712}, true},
      {"13 px left", true, {87, 400}, false},
      {"13 px below", true, {300, 713}, false},
      {"NaN cursor", true, {kNaN, 400}, false},
  };
  for (const auto& c : cases) {
    sim.shell.set_primary_button(c.button);
    sim.shell.set_cursor(c.cursor);
    EXPECT_EQ(pointer_in_popup(app()), c.expected) << c.name;
  }
  // Back to the case that answered true, so that the unreadable position alone turns the answer to
  // false.
  sim.shell.set_primary_button(true);
  sim.shell.set_cursor(CursorPosition{300, 400});
  sim.shell.fail("outer_position", "popup", "gone");
  EXPECT_FALSE(pointer_in_popup(app())) << "unreadable position";
}

// ---- lock order -------------------------------------------------------------------------

struct LockViolation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns a broken lock rule into an exception a test can catch, for as long as the object lives.
// The hook is global to the program, so the one found at the start is put back at the end.
class ThrowingLockHook {
 public:
  ThrowingLockHook()
      : previous_(state::set_lock_failure_hook([](const std::string& m) { throw LockViolation(m); })) {}
  ~ThrowingLockHook() { state::set_lock_failure_hook(previous_); }

 private:
  state::LockFailureHook previous_;
};

// The program's view of the shell: window operations check store_lock, and a
// window-event handler takes store_lock, as the application's does.
class CheckedPopupTest : public PopupHostTest {
 protected:
  // From here the program's window calls pass through the checking shell, while a test that uses
  // sim.shell directly goes round it, as a user's click does. The handler runs inside the window
  // operation that raises the event and takes store_lock itself, so a caller that held the lock
  // would clash with it there.
  CheckedPopupTest() {
    app().attach_shell(checked);
    sim.shell.set_window_event_handler([this](shell::WindowEvent&) {
      std::lock_guard lock(sim.state.store_lock);
      ++events_handled;
    });
  }

  ThrowingLockHook hook;
  app::LockCheckedShell checked{sim.shell, sim.state};
  int events_handled = 0;
};

TEST_F(CheckedPopupTest, WindowOperationsUnderTheStoreLockAreCaught) {
  for (std::string_view op : {"show", "hide", "set_focus"}) {
    // Held for one operation and let go at the end of each round, after the exception has been
    // caught.
    std::lock_guard lock(sim.state.store_lock);
    try {
      if (op == "show") (void)app().shell().show("popup");
      if (op == "hide") (void)app().shell().hide("popup");
      if (op == "set_focus") (void)app().shell().set_focus("popup");
      ADD_FAILURE() << op << " under store_lock was not caught";
    } catch (const LockViolation& v) {
      // The message must name the lock, so that a violation of some other rule does not pass for
      // this one.
      EXPECT_NE(std::string(v.what()).find("store_lock"), std::string::npos) << v.what();
    }
  }
}

// Walks through the toggle's outcomes and a direct hide, including the two places that take
// store_lock for the settings. Both must let it go before the next window operation, or the hook
// throws and the test fails.
TEST_F(CheckedPopupTest, ThePopupHostNeverShowsHidesOrFocusesUnderTheStoreLock) {
  EXPECT_NO_THROW({
    toggle_popup(app());  // summon, with the first-popup record under the lock
    toggle_popup(app());  // focus (still held)
    sim.shell.user_blur("popup", kEditor);
    toggle_popup(app());  // focus back
    sim.state.hotkey_released.store(true);
    toggle_popup(app());  // hide, with the size saved under the lock
    toggle_popup(app());
    hide_popup(app());
  });
  // Without this the test could pass with the handler never called, and the absence of an
  // exception would say little.
  EXPECT_GT(events_handled, 0) << "the handler took the store lock from inside the operations";
  EXPECT_FALSE(visible());
}

}  // namespace
}  // namespace vellumo::paste
