/*
 * Drives the tray icon, its menu and its mouse events through the simulated shell, then checks
 * what reached it: the recorded calls, the current menu, the log and the emitted events. The
 * fixture creates the icon before each of its tests and clears the trace, so a test matches only
 * the calls it causes itself. Opening the manager goes through the spawner, so a test either runs
 * the queue or inspects the names waiting in it.
 */
#include "app/tray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;

// Flattens each item to id:text so that one matcher covers order, ids and labels. A disabled item
// gains a suffix, so an expectation without it also asserts that the item is enabled.
std::vector<std::string> menu_texts(const shell::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items) out.push_back(item.id + ":" + item.text + (item.enabled ? "" : " (disabled)"));
  return out;
}

class TrayTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // With nullopt the menu has no update entry, which is the starting point the offers are
    // compared with.
    ASSERT_TRUE(sim_.create_tray(tray_config(app_, *build_tray_menu(app_, std::nullopt))));
    sim_.clear_trace();
  }

  shell::TrayIconEvent click(shell::TrayIconEventKind kind, shell::MouseButton button, shell::ButtonState state) {
    return shell::TrayIconEvent{kind, button, state, {10, 10}, "tray"};
  }
};

TEST_F(TrayTest, TheIconAsSetUpCreatesIt) {
  const auto tray = sim_.tray("tray");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Vellumo");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_EQ(tray->icon.width, context_.default_window_icon.width);
  // Four bytes per pixel. Widening the width first keeps the whole product in size_t.
  EXPECT_EQ(tray->icon.rgba.size(), std::size_t{tray->icon.width} * tray->icon.height * 4);
  EXPECT_THAT(menu_texts(tray->menu), ElementsAre("open:Open Vellumo", "quit:Quit"));
}

// Each offer replaces the menu; the newest version is the only one shown.
TEST_F(TrayTest, OffersReplaceTheMenu) {
  offer_update_in_tray(app_, "0.3.0");
  offer_update_in_tray(app_, "0.3.1");
  EXPECT_THAT(menu_texts(sim_.tray("tray")->menu),
              ElementsAre("open:Open Vellumo", "update:Update to 0.3.1", "quit:Quit"));
  EXPECT_THAT(sim_.trace(), ElementsAre("set_tray_menu tray", "set_tray_menu tray"));
}

TEST_F(TrayTest, AFailedOfferIsLoggedAndKeepsTheOldMenu) {
  // The failure is armed before the offer, so the call itself is refused and the menu from set-up
  // must survive.
  sim_.fail("set_tray_menu", "tray", "the panel is gone");
  offer_update_in_tray(app_, "0.3.0");
  EXPECT_THAT(menu_texts(sim_.tray("tray")->menu), ElementsAre("open:Open Vellumo", "quit:Quit"));
  EXPECT_THAT(log_, ElementsAre("WARN vellumo_lib: couldn't offer the update in the tray menu: the panel is gone"));
}

// A plain TEST, because the fixture would create the icon. The empty trace shows that no menu call
// was even tried.
TEST(TrayWithoutIcon, AnOfferDoesNothing) {
  platform::sim::SimDesktop desk;
  shell::sim::SimShell sim(desk.clock());
  state::AppState state;
  state::AppHandle app(state, desk.data_root(), desk.clock());
  app.attach_shell(sim);
  offer_update_in_tray(app, "0.3.0");
  EXPECT_TRUE(sim.trace().empty());
}

TEST_F(TrayTest, MenuItems) {
  // "update" with nothing pending opens the manager without the offer.
  sim_.tray_menu_click("tray", "update");
  desk_.spawner().run_all();
  EXPECT_EQ(sim_.find_window("main")->scripts[0].source, "window.__VELLUMO_OPENING__ = {};");

  // Closing only hides the manager, so "open" has a window to show again and the queue need not
  // run before the check.
  sim_.request_close("main");
  sim_.tray_menu_click("tray", "open");
  EXPECT_TRUE(*sim_.is_visible("main"));

  sim_.tray_menu_click("tray", "Quit");  // ids are compared whole
  sim_.tray_menu_click("tray", "");
  EXPECT_FALSE(sim_.exit_code());

  sim_.tray_menu_click("tray", "quit");
  EXPECT_EQ(sim_.emitted().back().event, "quit-requested");
}

// Only the release of the left button over the icon opens the manager.
TEST_F(TrayTest, IconEvents) {
  using K = shell::TrayIconEventKind;
  using B = shell::MouseButton;
  using S = shell::ButtonState;
  // Each event differs from the accepted one in exactly one respect: the kind, the button or the
  // state.
  for (const auto& e :
       {click(K::Click, B::Left, S::Down), click(K::Click, B::Right, S::Up), click(K::Click, B::Middle, S::Up),
        click(K::DoubleClick, B::Left, S::Up), click(K::Enter, B::Left, S::Up), click(K::Move, B::Left, S::Up),
        click(K::Leave, B::Left, S::Up)}) {
    sim_.tray_icon_event("tray", e);
  }
  EXPECT_EQ(state_.manager_generation.load(), 0u);
  EXPECT_EQ(desk_.spawner().pending(), 0u);

  sim_.tray_icon_event("tray", click(K::Click, B::Left, S::Up));
  // The generation rises at once, while the opening itself still waits in the queue.
  EXPECT_EQ(state_.manager_generation.load(), 1u);
  EXPECT_EQ(desk_.spawner().pending_names(), std::vector<std::string>{"open-manager"});
}

}  // namespace
}  // namespace vellumo::app::testing
