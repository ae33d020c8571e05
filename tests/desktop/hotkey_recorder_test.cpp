// The manager's hotkey recorder in a real web view: what X delivers for a key press
// (the key and the held modifiers) is what the page records and hands to set_hotkey,
// and a key it refuses is explained under the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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

// The manager page with a library that did not load, and the commands its settings use.
class RecorderPage : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || !shell_) return;
    shell_->set_command_handler([this](shell::CommandCall& call) { return answer(call); });
  }

  std::optional<std::string> applied_;
  bool recording_ = false;
  // What the page reported of a refusal: its sentence, and where it shows.
  std::optional<json::Value> refusal_;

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
    } else if (call.name == "refusal_shown") {
      refusal_ = call.args;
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

class HotkeyRecorder : public RecorderPage, public ::testing::WithParamInterface<const char*> {};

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

// Test-side look at the page once a key was refused: the sentence under the field,
// how far below the field it starts, and whether it is what the window shows there.
constexpr const char* kRefusalWatch = R"js(
(() => {
  const tick = setInterval(() => {
    const field = document.querySelector('input[aria-label="Global hotkey"]');
    const reason = field?.closest("section")?.querySelector('[role="alert"]');
    if (!field || !reason || !reason.textContent) return;
    clearInterval(tick);
    const f = field.getBoundingClientRect();
    const r = reason.getBoundingClientRect();
    window.__VELLUMO_IPC__.invoke("refusal_shown", {
      field: field.value,
      sentence: reason.textContent,
      // Starts just below the field (its row), at its left edge; nothing drawn over it.
      under: r.top >= f.bottom && r.top - f.bottom < 60 && Math.abs(r.left - f.left) < 2,
      seen: reason.contains(document.elementFromPoint(r.left + 4, r.top + r.height / 2)),
    });
  }, 50);
})();
)js";

struct Refusal {
  const char* keys;
  const char* field;
  const char* sentence;
};

// Names the case by its keys in test listings.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.keys; }

class HotkeyRefusal : public RecorderPage, public ::testing::WithParamInterface<Refusal> {};

// A key the recorder refuses is explained in the real window right under the field,
// where the user looks while pressing keys.
TEST_P(HotkeyRefusal, IsExplainedUnderTheField) {
  const Refusal& refused = GetParam();
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(
        main, {{"window.__VELLUMO_OPENING__ = {};", true}, {kDriver, true}, {kRefusalWatch, true}}));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(pump_until([&] { return recording_; }));
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--clearmodifiers", refused.keys}), 0);
    ASSERT_TRUE(pump_until([&] { return refusal_.has_value(); }, std::chrono::seconds(10)))
        << "no refusal shown under the field";
    const auto text = [&](const char* name) {
      const json::Value* v = refusal_->find(name);
      return v && v->is_string() ? *v->if_string() : std::string("(none)");
    };
    const auto yes = [&](const char* name) {
      const json::Value* v = refusal_->find(name);
      return v && v->is_bool() && *v->if_bool();
    };
    EXPECT_EQ(text("field"), refused.field);
    EXPECT_EQ(text("sentence"), refused.sentence);
    EXPECT_TRUE(yes("under")) << "the sentence is not right under the field";
    EXPECT_TRUE(yes("seen")) << "something is drawn over the sentence";
  });
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HotkeyRefusal,
    ::testing::Values(
        Refusal{"shift+a", "Shift+A", "Add Ctrl, Alt or Super — Shift alone would take a typed character from every program"},
        Refusal{"a", "A", "Add a modifier (Ctrl/Alt/Shift) — bare keys would fire while typing"}),
    [](const auto& info) { return std::string(info.param.keys) == "a" ? std::string("a") : std::string("shift_a"); });

}  // namespace
}  // namespace vellumo::testing
