#pragma once
// The built pages in real web views, with the program's commands behind them: the
// real store on the simulated desktop, and the reports of the tests' own probes (a
// window init script that calls probe_report).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/run.hpp"
#include "commands/dispatch.hpp"
#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "desktop/shell_fixture.hpp"
#include "json/writer.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "state/app_handle.hpp"

namespace vellumo::testing {

// Runs in the window before the page's scripts: once the page has loaded and its own
// script rendered into #root, reports that and what get_config answered; reports
// each "popup-shown" and "snippets-changed" it hears.
constexpr std::string_view kPageProbe = R"js(
(() => {
  const ipc = window.__VELLUMO_IPC__;
  const report = (what, value) => ipc.invoke("probe_report", { what, value });
  for (const event of ["popup-shown", "snippets-changed"]) ipc.listen(event, (payload) => report(event, payload));
  // React renders in a task of its own after the module ran, so "rendered" is the
  // first time #root gains children, not the load event itself.
  const rendered = () => {
    const root = document.getElementById("root");
    return !!root && root.childElementCount > 0;
  };
  const whenRendered = (then) => {
    if (rendered()) return then();
    const watch = new MutationObserver(() => {
      if (rendered()) { watch.disconnect(); then(); }
    });
    watch.observe(document.documentElement, { childList: true, subtree: true });
  };
  window.addEventListener("load", () => whenRendered(() => {
    ipc.invoke("get_config", {}).then(
      (config) => report("loaded", { rendered: rendered(), hotkey: config.hotkey }),
      (error) => report("loaded", { error }));
  }));
})();
)js";

class RealPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_display().available()) GTEST_SKIP() << test_display().why();
    context_.emplace(context::context(context::embedded_assets()));
    auto made = shell::gtk::make_shell(shell::gtk::shell_options(*context_, desk_.data_root() / "webview-data"));
    ASSERT_TRUE(made) << made.error();
    shell_ = std::move(*made);
    app_.set_emitter(app::shell_emitter(*shell_));
    app_.attach_shell(*shell_);
    app_.attach_desktop(desk_);
    app_.attach_context(*context_);
    shell_->set_command_handler([this](shell::CommandCall& call) {
      // Commands that run as tasks need the program's runtime, which this fixture does
      // not start: the popup's clipboard read is answered here, with an empty clipboard.
      if (call.name == "get_clipboard_text") {
        call.reply.resolve(json::Value(""));
        return true;
      }
      if (call.name != "probe_report") return commands::dispatch_command(app_, call);
      const json::Value* what = call.args.find("what");
      const json::Value* value = call.args.find("value");
      reports_.push_back({call.window_label, what && what->is_string() ? *what->if_string() : "",
                          value ? *value : json::Value()});
      call.reply.resolve(json::Value(nullptr));
      return true;
    });
  }

  void TearDown() override { shell_.reset(); }

  const json::Value* report(std::string_view label, std::string_view what) const {
    for (const auto& r : reports_) {
      if (r.label == label && r.what == what) return &r.value;
    }
    return nullptr;
  }

  bool wait_report(std::string_view label, std::string_view what) {
    return pump_until(*shell_, [&] { return report(label, what) != nullptr; });
  }

  // Builds the window `label` from its declaration with the probe (and `extra`, a
  // probe of the test's own) and checks the load.
  void load_page(std::string_view label, std::string_view extra = {}) {
    context::WindowConfig declaration = *context::find_window_config(context_->windows, label);
    std::vector<shell::InitScript> scripts{{std::string(kPageProbe), true}};
    if (!extra.empty()) scripts.push_back({std::string(extra), true});
    ASSERT_TRUE(shell_->build_window(declaration, std::move(scripts)));
    ASSERT_TRUE(wait_report(label, "loaded")) << label << " never reported its load";
    EXPECT_EQ(json::write(*report(label, "loaded"), json::Style::compact),
              R"({"hotkey":"ctrl+alt+v","rendered":true})")
        << label;
  }

  void run(const std::function<void()>& body) {
    auto ran = shell_->run({}, [&]() -> std::expected<void, std::string> {
      body();
      shell_->exit(0);
      return {};
    });
    ASSERT_TRUE(ran) << ran.error();
  }

  platform::sim::SimDesktop desk_;
  state::AppState state_;
  state::AppHandle app_{state_, desk_.data_root(), desk_.clock()};
  std::optional<context::AppContext> context_;
  std::unique_ptr<shell::Shell> shell_;
  std::vector<Report> reports_;
};

}  // namespace vellumo::testing
