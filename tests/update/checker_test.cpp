// The background checker on the virtual clock, against the loopback feed: when it
// looks (10 s after start, then at the first hourly wake-up a day after the last
// look, at once when the clock went back or jumped ahead), what a finding offers
// (tray item, event, one notification per version) and what it remembers.
#include <functional>

#include "store/config_store.hpp"
#include "update/checker.hpp"
#include "update_fixture.hpp"

namespace vellumo::update::testing {
namespace {

using namespace std::chrono_literals;

class CheckerTest : public UpdateTest {
 protected:
  CheckerTest() {
    server.on("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      requests_.fetch_add(1);
      res.set_content(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), "c2ln"), "application/json");
    });
    register_updater();
  }

  // Runs the checker for `rounds` wake-ups; `at_round(i)` runs before round i.
  // Returns the rounds that asked the feed.
  std::vector<int> run_rounds(int rounds, const std::function<void(int)>& at_round = {}) {
    std::vector<int> looked;
    int round = 0;
    int seen = requests_.load();
    update_checker_thread(sim.app, [&] {
      if (requests_.load() != seen) looked.push_back(round - 1);
      seen = requests_.load();
      if (round == rounds) return false;
      if (at_round) at_round(round);
      ++round;
      return true;
    });
    return looked;
  }

  void set_auto_check(bool on) {
    store::Config config = store::default_config();
    config.update_check = on;
    ASSERT_TRUE(store::save_config(sim.app, config));
  }

  std::atomic<int> requests_{0};
};

TEST_F(CheckerTest, LooksTenSecondsAfterStartThenOnceADay) {
  EXPECT_EQ(run_rounds(50), (std::vector<int>{0, 24, 48}));
  // The checker's own waits (the notification's 10 ms pause left out).
  std::vector<std::chrono::nanoseconds> waits;
  for (auto w : sim.desk.clock().waits())
    if (w >= 1s) waits.push_back(w);
  ASSERT_EQ(waits.size(), 51u);
  EXPECT_EQ(waits[0], 10s);
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], 3600s) << i;
}

TEST_F(CheckerTest, TheClockGoingBackOrJumpingAheadBringsTheLookForward) {
  struct Case {
    std::string name;
    std::chrono::seconds shift;
    std::vector<int> looked;
  };
  const std::vector<Case> cases = {
      {"back a week", -7 * 86400s, {0, 5, 29}},
      {"back to a second before the last look", -3601s, {0, 1, 25}},
      {"ahead two days", 2 * 86400s, {0, 5, 29}},
      {"ahead an hour", 3600s, {0, 23, 47}},
  };
  for (const Case& c : cases) {
    const int shift_at = c.shift == -3601s ? 1 : 5;
    auto looked = run_rounds(48, [&](int round) {
      if (round == shift_at) sim.desk.clock().set_wall(sim.desk.clock().wall_now() + c.shift);
    });
    EXPECT_EQ(looked, c.looked) << c.name;
  }
}

TEST_F(CheckerTest, WithAutomaticChecksOffNoRequestIsMade) {
  set_auto_check(false);
  EXPECT_EQ(run_rounds(49), std::vector<int>{});
  set_auto_check(true);
  EXPECT_EQ(run_rounds(1), std::vector<int>{0});
}

TEST_F(CheckerTest, AFindingIsOfferedEveryTimeAndNotifiedOncePerVersion) {
  EXPECT_EQ(run_rounds(25), (std::vector<int>{0, 24}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"tray:0.3.0", "tray:0.3.0"}));
  EXPECT_EQ(store::load_config(sim.app)->update_notified, "0.3.0");
  const auto toasts = sim.desk.toasts().shown();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].app_id, "app.vellumo.desktop");
  EXPECT_EQ(toasts[0].document.title, "Vellumo 0.3.0 is available");
  EXPECT_EQ(toasts[0].document.lines, std::vector<std::string>{"Click to see what's new and install it."});
  int available = 0;
  for (const auto& e : sim.shell.emitted()) available += e.event == "update-available";
  EXPECT_EQ(available, 2);

  // The click offers what is pending at click time.
  ASSERT_TRUE(sim.desk.toasts().click(0));
  (void)sim.state.updater->take();
  ASSERT_TRUE(sim.desk.toasts().click(0));
  EXPECT_EQ(calls(), (std::vector<std::string>{"tray:0.3.0", "tray:0.3.0", "manager:0.3.0", "manager:plain"}));

  // A version differing only in letter case counts as new; a dismissed version stays quiet.
  store::Config config = *store::load_config(sim.app);
  config.update_notified = "0.3.0-RC";
  ASSERT_TRUE(store::save_config(sim.app, config));
  run_background_update_check(sim.app);
  EXPECT_EQ(sim.desk.toasts().shown().size(), 2u);
}

TEST_F(CheckerTest, FailuresAreLoggedAndTheNotificationStillShownWhenTheSettingsCannotBeSaved) {
  sim.state.config_locked.store(true);
  run_background_update_check(sim.app);
  EXPECT_EQ(sim.desk.toasts().shown().size(), 1u);
  sim.desk.toasts().fail_next({platform::ToastFailure::Kind::Api, platform::ToastFailure::Stage::Show, "no daemon"});
  run_background_update_check(sim.app);
  server.on("/latest.json", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  run_background_update_check(sim.app);
  const std::string kLocked =
      "settings can't be saved this launch, because config.json couldn't be prepared at startup. Restart Vellumo "
      "to try again.";
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARN|vellumo_lib::update|update check: couldn't save the config: " + kLocked,
                "WARN|vellumo_lib::update|update check: couldn't save the config: " + kLocked,
                "WARN|vellumo_lib::update|couldn't show the update toast: Windows API error: no daemon",
                "ERROR|vellumo_lib::update|update endpoint did not respond with a successful status code",
                "WARN|vellumo_lib::update|update check failed: Could not fetch a valid release JSON from the remote",
            }));
}

}  // namespace
}  // namespace vellumo::update::testing
