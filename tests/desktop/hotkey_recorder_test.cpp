// The manager's hotkey recorder in a real web view: what X delivers for a key press
// (the key and the held modifiers) is what the page records and hands to set_hotkey.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "desktop/shell_fixture.hpp"
#include "json/reader.hpp"

namespace vellumo::testing {
namespace {

// Test-side clicks in the page: the settings (through the empty state of a library
// that did not load), then Record once the window has the focus; the page says when
// the field records, and Apply is clicked once a combination was recorded.
constexpr const char* kDriver = R"js(
(() => {
  const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(text));
  let told = false;
  const tick = setInterval(() => {
    const field = document.querySelector('input[aria-label="Global hotkey"]');
    if (!field) {
      button("Open settings")?.click();
      return;
    }
    if (!told && document.hasFocus()) {
      if (document.activeElement !== field) {
        button("Record")?.click();
        return;
      }
      told = true;
      window.__VELLUMO_IPC__.invoke("recorder_ready", {});
    }
    const apply = button("Apply ");
    if (apply) {
      clearInterval(tick);
      apply.click();
    }
  }, 50);
})();
)js";

class HotkeyRecorder : public ShellTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || !shell_) return;
    shell_->set_command_handler([this](shell::CommandCall& call) { return answer(call); });
  }

  std::optional<std::string> applied_;
  bool recording_ = false;

 private:
  bool answer(shell::CommandCall& call) {
    if (call.name == "get_snippets") {
      call.reply.reject(json::Value("the library file couldn't be read"));
    } else if (call.name == "get_config") {
      call.reply.resolve(*json::parse(R"({"hotkey":"ctrl+alt+v","packs":[],"packsArranged":false,"popupSeen":true})"));
    } else if (call.name == "take_notices") {
      call.reply.resolve(json::Value(json::Array{}));
    } else if (call.name == "get_autostart") {
      call.reply.resolve(json::Value(false));
    } else if (call.name == "recorder_ready") {
      recording_ = true;
      call.reply.resolve(json::Value(nullptr));
    } else if (call.name == "set_hotkey") {
      const json::Value* hotkey = call.args.find("hotkey");
      applied_ = hotkey && hotkey->is_string() ? *hotkey->if_string() : "(not a text)";
      call.reply.resolve(json::Value(nullptr));
    } else {
      return false;
    }
    return true;
  }
};

// Super arrives in WebKitGTK as a key of its own, and the key after it comes without
// metaKey: the recorder keeps Super's state from its own key.
TEST_P(HotkeyRecorder, RecordsWhatXDeliversAndAppliesIt) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{"window.__VELLUMO_OPENING__ = {};", true}, {kDriver, true}}));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(pump_until([&] { return recording_; }));
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--clearmodifiers", GetParam()}), 0);
    ASSERT_TRUE(pump_until([&] { return applied_.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(*applied_, GetParam());
  });
}

INSTANTIATE_TEST_SUITE_P(Combinations, HotkeyRecorder, ::testing::Values("ctrl+shift+k", "super+v", "ctrl+alt+p"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::ranges::replace(name, '+', '_');
                           return name;
                         });

}  // namespace
}  // namespace vellumo::testing
