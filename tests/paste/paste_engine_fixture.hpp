#pragma once
// The road of a paste on the simulated application: an editor window of another program
// in front, the popup summoned over it (paste_target set, popup shown and focused),
// a small library in a temporary data folder, and a window-event handler that takes
// store_lock the way the application's does, so that a hide or focus issued while the
// lock is held trips the lock checker. Workers wait in the spawner until the test runs
// them against the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "paste/paste_engine.hpp"
#include "platform/clipboard_access.hpp"
#include "platform/log_capture.hpp"
#include "store/config_store.hpp"
#include "store/library_store.hpp"
#include "support/sim_app.hpp"

namespace vellumo::paste::testing {

using namespace std::chrono_literals;
using platform::WindowId;

inline constexpr WindowId kEditor = 0x3a00007;
inline constexpr platform::ProcessId kEditorProcess = 77;
inline constexpr WindowId kTerminal = 0x4c0000b;
inline constexpr platform::ProcessId kTerminalProcess = 88;

inline store::Snippet prompt(std::string id, std::string text, std::uint64_t uses = 0) {
  store::Snippet s;
  s.id = std::move(id);
  s.title = "Prompt " + s.id;
  s.text = std::move(text);
  s.pack = "My prompts";
  s.uses = uses;
  return s;
}

class PasteRoad : public ::testing::Test {
 protected:
  PasteRoad() {
    desk.foreground().add_window(kEditor, kEditorProcess, "gedit");
    desk.foreground().add_window(kTerminal, kTerminalProcess, "xterm");
    desk.foreground().activate(kEditor);
    shell.set_window_event_handler([this](const shell::WindowEvent&) {
      std::lock_guard lock(state.store_lock);
      ++window_events;
    });
    sim.build_popup();
    summon(kEditor);

    store::Library library{prompt("p1", "Fix {clipboard}", 4), prompt("p2", "Plain"), prompt("p1", "Duplicate id")};
    EXPECT_TRUE(store::save_library(app, library));
    shell.clear_trace();
    shell.clear_emitted();
  }

  // As the popup host's summon leaves things: the target remembered, the popup in front.
  void summon(WindowId target) {
    state.paste_target.with([&](WindowId& w) { w = target; });
    (void)shell.show("popup");
    (void)shell.set_focus("popup");
  }

  void build_manager() { EXPECT_TRUE(sim.build_manager(/*visible=*/false)); }

  // The reply, or "error: " and the sentence.
  std::string paste(std::string text, bool do_paste = true, std::optional<std::string> id = std::nullopt,
                    bool auto_enter = false) {
    auto reply = paste_snippet(app, PasteRequest{std::move(text), do_paste, std::move(id), auto_enter});
    return reply ? *reply : "error: " + reply.error();
  }

  // The user copies a text in another program, with the privacy markers it sets.
  void user_copies(std::optional<std::string> text,
                   std::vector<std::pair<std::string, std::vector<std::uint8_t>>> markers = {}) {
    desk.clipboard().external_copy(std::move(text), std::move(markers));
  }

  std::optional<state::ClipboardSnapshot> snapshot() {
    return state.clipboard_snapshot.with([](const std::optional<state::ClipboardSnapshot>& s) { return s; });
  }

  store::Library library() {
    auto loaded = store::load_library(app);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded.value_or(store::Library{});
  }

  bool popup_visible() { return shell.is_visible("popup").value_or(false); }

  std::vector<std::string> markers_on_clipboard() {
    std::vector<std::string> present;
    for (std::string_view name :
         {platform::kExcludeMonitoringFormat, platform::kCloudFormat, platform::kHistoryFormat}) {
      if (!desk.clipboard().has(name)) continue;
      EXPECT_EQ(desk.clipboard().data(name), (std::vector<std::uint8_t>{0, 0, 0, 0})) << name;
      present.emplace_back(name);
    }
    return present;
  }

  vellumo::testing::SimApp sim;
  platform::sim::SimDesktop& desk = sim.desk;
  shell::sim::SimShell& shell = sim.shell;
  state::AppState& state = sim.state;
  const state::AppHandle& app = sim.app;
  platform::testing::LogCapture log;
  int window_events = 0;
};

}  // namespace vellumo::paste::testing
