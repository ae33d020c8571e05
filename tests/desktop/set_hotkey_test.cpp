// set_hotkey on the real desktop: the command, through the program's own handler,
// moves the global hotkey from one combination to another, and XTest presses show
// which one summons the popup.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/hotkey_handler.hpp"
#include "commands/dispatch.hpp"
#include "desktop/shell_fixture.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "state/app_handle.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"

namespace vellumo::testing {
namespace {

shell::Hotkey hotkey(std::string_view text) { return *shell::parse_hotkey_text(text); }

class SetHotkeyOnTheDesktop : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (!shell_) return;
    auto desktop = platform::x11::make_desktop({});
    ASSERT_TRUE(desktop) << desktop.error();
    desktop_ = std::move(*desktop);
    app_ = std::make_unique<state::AppHandle>(state_, folder_ / "data", desktop_->clock());
    app_->attach_shell(*shell_);
    app_->attach_desktop(*desktop_);
    shell_->hotkeys().set_handler([this](const shell::Hotkey& key, shell::HotkeyState state) {
      if (state == shell::HotkeyState::Pressed) {
        std::lock_guard lock(mutex_);
        presses_.push_back(shell::format_hotkey(key));
      }
      // A release is reported from the hotkey watcher's thread, and may come while the
      // test tears down.
      std::lock_guard lock(app_mutex_);
      if (app_) app::hotkey_pressed(*app_, key, state);
    });
  }
  void TearDown() override {
    {
      std::lock_guard lock(app_mutex_);
      app_.reset();
    }
    ShellTest::TearDown();
    desktop_.reset();
  }

  std::vector<std::string> presses() {
    std::lock_guard lock(mutex_);
    return presses_;
  }
  // The page's call, through the program's command handler; its answer.
  shell::CommandResult invoke(std::string_view name, json::Value args) {
    std::optional<shell::CommandResult> answer;
    shell::CommandCall call{std::string(name), std::move(args), "main",
                            shell::Reply([&](shell::CommandResult r) { answer = std::move(r); })};
    EXPECT_TRUE(commands::dispatch_command(*app_, call));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::unexpected(json::Value("no answer")));
  }
  bool popup_visible() { return shell_->is_visible("popup").value_or(false); }

  state::AppState state_;
  std::unique_ptr<platform::Desktop> desktop_;
  std::unique_ptr<state::AppHandle> app_;
  std::mutex app_mutex_;  // app_, against the watcher's thread
  std::mutex mutex_;
  std::vector<std::string> presses_;
};

TEST_F(SetHotkeyOnTheDesktop, TheNewCombinationSummonsThePopupAndTheOldOneNoLonger) {
  run_shell({probe_declaration("popup")}, [&] {
    // As the set-up leaves it: ctrl+alt+v stored and registered.
    store::Config config;
    config.hotkey = "ctrl+alt+v";
    ASSERT_TRUE(store::save_config(*app_, config));
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));

    json::Object args;
    args.insert_or_assign("hotkey", "ctrl+shift+F7");
    ASSERT_EQ(invoke("set_hotkey", json::Value(std::move(args))), shell::CommandResult(json::Value()));
    EXPECT_EQ(store::load_config(*app_)->hotkey, "ctrl+shift+F7");
    EXPECT_FALSE(shell_->hotkeys().is_registered(hotkey("ctrl+alt+v")));

    // The old combination first, then the new one: X delivers them in this order, so
    // once the new one has summoned the popup, a press of the old one would have been
    // seen before it.
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+alt+v"}), 0);
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+shift+F7"}), 0);
    ASSERT_TRUE(pump_until([&] { return popup_visible(); }));
    EXPECT_EQ(presses(), std::vector<std::string>{"ctrl+shift+F7"});

    // The old combination is free again for other programs.
    EXPECT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
  });
}

}  // namespace
}  // namespace vellumo::testing
