// A clipboard owner that drips its answer (tests/x11's hostile_clipboard_client)
// while the popup page, in a real web view on the real desktop, asks for the
// clipboard's text and, right after, for the settings. The clipboard reading runs off
// the main loop, so the settings come back while it still waits, and the reading
// itself ends at the clipboard's deadline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/run.hpp"
#include "commands/dispatch.hpp"
#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "desktop/shell_fixture.hpp"
#include "platform/x11/selection_reader.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "state/app_handle.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::testing {
namespace {

// On "probe-read": asks for the clipboard's text and then for the settings without
// waiting, and reports the order of the answers and when each came.
constexpr std::string_view kReadProbe = R"js(
(() => {
  const ipc = window.__VELLUMO_IPC__;
  const report = (what, value) => ipc.invoke("probe_report", { what, value });
  window.addEventListener("load", () => setTimeout(() => report("loaded", null), 0));
  ipc.listen("probe-read", async () => {
    const start = performance.now();
    const order = [];
    const answered = (what) => (value) => {
      order.push(what);
      return { value, ms: Math.round(performance.now() - start) };
    };
    const failed = (error) => ({ error: String(error) });
    const [clipboard, config] = await Promise.all([
      ipc.invoke("get_clipboard_text", {}).then(answered("clipboard"), failed),
      ipc.invoke("get_config", {}).then(answered("config"), failed),
    ]);
    report("reads", { order, clipboard: clipboard.value ?? clipboard.error, clipboardMs: clipboard.ms,
                      configMs: config.ms, hotkey: config.value?.hotkey ?? null });
  });
})();
)js";

class SlowClipboardOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_display().available()) GTEST_SKIP() << test_display().why();
    char pattern[] = "/tmp/vellumo-slow-owner-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    platform::x11::DesktopOptions options;
    options.identifier = "vellumo-slow-owner-test";
    auto desktop = platform::x11::make_desktop(std::move(options));
    ASSERT_TRUE(desktop) << desktop.error();
    desktop_ = std::move(*desktop);
    app_.emplace(state_, desktop_->data_root(), desktop_->clock());
    context_.emplace(context::context(context::embedded_assets()));
    auto made = shell::gtk::make_shell(shell::gtk::shell_options(*context_, folder_ / "webview-data"));
    ASSERT_TRUE(made) << made.error();
    shell_ = std::move(*made);
    app_->set_emitter(app::shell_emitter(*shell_));
    app_->attach_shell(*shell_);
    app_->attach_desktop(*desktop_);
    app_->attach_context(*context_);
    shell_->set_command_handler([this](shell::CommandCall& call) {
      if (call.name != "probe_report") return commands::dispatch_command(*app_, call);
      const json::Value* what = call.args.find("what");
      const json::Value* value = call.args.find("value");
      reports_.push_back({call.window_label, what && what->is_string() ? *what->if_string() : "",
                          value ? *value : json::Value()});
      call.reply.resolve(json::Value(nullptr));
      return true;
    });
  }

  void TearDown() override {
    shell_.reset();
    desktop_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  const json::Value* report(std::string_view what) const {
    for (const auto& r : reports_)
      if (r.what == what) return &r.value;
    return nullptr;
  }

  bool wait_report(std::string_view what, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!report(what)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      shell_->pump_events(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::filesystem::path folder_;
  std::unique_ptr<platform::Desktop> desktop_;
  state::AppState state_;
  std::optional<state::AppHandle> app_;
  std::optional<context::AppContext> context_;
  std::unique_ptr<shell::Shell> shell_;
  std::vector<Report> reports_;
};

double number(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->is_number() ? v->as_double() : -1;
}

TEST_F(SlowClipboardOwner, ThePageIsAnsweredWhileTheClipboardReadingWaits) {
  auto ran = shell_->run({}, [&]() -> std::expected<void, std::string> {
    context::WindowConfig popup = *context::find_window_config(context_->windows, "popup");
    EXPECT_TRUE(shell_->build_window(popup, {{std::string(kReadProbe), true}}));
    EXPECT_TRUE(wait_report("loaded", 60s)) << "the popup page never loaded";

    HelperProcess owner({VELLUMO_X11_HOSTILE_CLIENT, "drip", "200"});
    EXPECT_TRUE(owner.wait_for("OWNER ", 10s));
    EXPECT_TRUE(shell_->emit_to("popup", "probe-read", json::Value(nullptr)));
    EXPECT_TRUE(wait_report("reads", 30s)) << "the page's reads were never answered";
    shell_->exit(0);
    return {};
  });
  ASSERT_TRUE(ran) << ran.error();
  const json::Value* reads = report("reads");
  ASSERT_NE(reads, nullptr);
  EXPECT_EQ(json::write(*reads->find("order"), json::Style::compact), R"(["config","clipboard"])");
  EXPECT_EQ(*reads->find("clipboard"), json::Value("")) << "the dripping owner's text never came";
  EXPECT_EQ(*reads->find("hotkey"), json::Value("ctrl+alt+v"));
  const double clipboard_ms = number(*reads, "clipboardMs");
  EXPECT_GE(clipboard_ms, 0.9 * platform::x11::SelectionReader::kReadLimit.count());
  // Measured by the page, round trips through the web view included, which a loaded
  // machine stretches; the deadline itself is pinned by the X11 suite. A reading that
  // followed the drip would go on far beyond this.
  EXPECT_LT(clipboard_ms, 5.0 * platform::x11::SelectionReader::kReadLimit.count());
  EXPECT_LT(number(*reads, "configMs"), clipboard_ms);
}

}  // namespace
}  // namespace vellumo::testing
