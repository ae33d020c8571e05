// The manager page itself in a real web view: it loads the library with a command at
// start, reloads it when the library changed elsewhere, and answers the quit
// hand-shake with quit_now; the update offer it hears is dismissed with Escape.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/shell_fixture.hpp"
#include "json/reader.hpp"

namespace vellumo::testing {
namespace {

class ManagerPage : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || !shell_) return;
    shell_->set_command_handler([this](shell::CommandCall& call) { return answer(call); });
  }

  std::size_t calls(std::string_view name) const { return std::ranges::count(calls_, name); }

  std::vector<std::string> calls_;
  std::string dismissed_;

 private:
  // Just enough of the program's commands for the page to start.
  bool answer(shell::CommandCall& call) {
    static const std::pair<std::string_view, std::string_view> replies[] = {
        {"get_snippets", R"({"snippets":[{"id":"a","title":"Review this diff","text":"Look at it","pack":"Work"}],"revision":4})"},
        {"get_config", R"({"hotkey":"ctrl+alt+v","packs":[],"packsArranged":false,"popupSeen":true})"},
        {"take_notices", "[]"},
        {"get_update_state", R"({"autoCheck":true,"available":null})"},
        {"quit_now", "null"},
        {"dismiss_update", "null"},
    };
    const auto* found = std::ranges::find(replies, call.name, &std::pair<std::string_view, std::string_view>::first);
    if (found == std::end(replies)) return false;
    calls_.push_back(call.name);
    if (call.name == "dismiss_update") {
      const json::Value* version = call.args.find("version");
      dismissed_ = version && version->is_string() ? *version->if_string() : "(not a text)";
    }
    call.reply.resolve(*json::parse(found->second));
    return true;
  }
};

TEST_F(ManagerPage, LoadsReloadsOnChangeAndAnswersQuit) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{"window.__VELLUMO_OPENING__ = {};", true}}));
    // The start-up reads: the library first, the notices last.
    ASSERT_TRUE(pump_until([&] { return calls("take_notices") == 1; }));
    EXPECT_EQ(calls("get_snippets"), 1u);

    ASSERT_TRUE(shell_->emit("snippets-changed", json::Value(5)));
    EXPECT_TRUE(pump_until([&] { return calls("get_snippets") == 2; }));

    ASSERT_TRUE(shell_->emit("quit-requested", json::Value(nullptr)));
    EXPECT_TRUE(pump_until([&] { return calls("quit_now") == 1; }));
  });
}

TEST_F(ManagerPage, UpdateOfferIsDismissedWithEscape) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{"window.__VELLUMO_OPENING__ = {};", true}}));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(pump_until([&] { return calls("take_notices") == 1; }));
    ASSERT_TRUE(shell_->emit("update-offer", *json::parse(R"({"version":"0.3.0","notes":"- <b>faster</b>"})")));
    // Escape closes the dialog as Later does, once it is drawn.
    for (int i = 0; i < 10 && dismissed_.empty(); ++i) {
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Escape"}), 0);
      (void)pump_until([&] { return !dismissed_.empty(); }, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(dismissed_, "0.3.0");
  });
}

}  // namespace
}  // namespace vellumo::testing
