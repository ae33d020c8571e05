#include "shell/sim/sim_shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "platform/sim/sim_desktop.hpp"

namespace vellumo::shell::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

context::WindowConfig popup_decl() {
  context::WindowConfig c;
  c.label = "popup";
  c.url = "popup.html";
  c.width = 400;
  c.height = 600;
  c.create = true;
  c.visible = false;
  return c;
}

context::WindowConfig manager_decl() {
  context::WindowConfig c;
  c.label = "main";
  c.url = "index.html";
  c.width = 1000;
  c.height = 800;
  c.create = false;
  c.visible = true;
  return c;
}

struct Fixture : ::testing::Test {
  platform::sim::SimDesktop desk;
  SimShell shell{desk.clock(), &desk.foreground()};
  std::vector<std::string> events;

  void SetUp() override {
    shell.set_window_event_handler([this](WindowEvent& e) {
      events.push_back(e.label + (e.kind == WindowEventKind::FocusChanged ? (e.focused ? " +focus" : " -focus")
                                  : e.kind == WindowEventKind::Destroyed ? " destroyed"
                                                                         : " close"));
    });
    const context::WindowConfig decls[] = {popup_decl()};
    ASSERT_TRUE(shell.run(decls, [] { return std::expected<void, std::string>{}; }));
  }
};

using SimShellEvents = Fixture;

// The order a real shell has, and the one the program's lock rules are written
// for: the focus-lost event arrives inside hide(), before hide() returns.
TEST_F(SimShellEvents, HidingTheFocusedWindowRaisesFocusLostInsideTheCall) {
  ASSERT_TRUE(shell.show("popup"));
  ASSERT_TRUE(shell.set_focus("popup"));
  bool inside_hide = false;
  std::vector<bool> seen_inside;
  shell.set_window_event_handler([&](WindowEvent& e) {
    if (e.kind == WindowEventKind::FocusChanged && !e.focused) seen_inside.push_back(inside_hide);
  });
  inside_hide = true;
  ASSERT_TRUE(shell.hide("popup"));
  inside_hide = false;
  EXPECT_THAT(seen_inside, ElementsAre(true));
  EXPECT_FALSE(*shell.is_focused("popup"));
}

// A handler that calls back into the shell (the popup hides itself when it loses
// the focus) nests inside the outer call, and the trace shows it.
TEST_F(SimShellEvents, HandlersMayCallBackInAndTheTraceShowsTheNesting) {
  ASSERT_TRUE(shell.build_window(manager_decl(), {}));  // visible and focused when built
  ASSERT_TRUE(shell.show("popup"));
  ASSERT_TRUE(shell.set_focus("popup"));
  shell.set_window_event_handler([&](WindowEvent& e) {
    if (e.label == "popup" && e.kind == WindowEventKind::FocusChanged && !e.focused) (void)shell.hide("popup");
  });
  shell.clear_trace();
  ASSERT_TRUE(shell.set_focus("main"));
  EXPECT_THAT(shell.trace(), ElementsAre("set_focus main", "event popup focus-lost", "hide popup",
                                         "event main focus-gained"));
  EXPECT_FALSE(*shell.is_visible("popup"));
}

TEST_F(SimShellEvents, CloseIsPreventableAndDestroyingSaysFocusLostThenDestroyed) {
  ASSERT_TRUE(shell.build_window(manager_decl(), {{"window.__X__ = {};", true}}));
  events.clear();
  shell.set_window_event_handler([&](WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested) e.prevent_close = true;
  });
  EXPECT_FALSE(shell.request_close("main"));
  EXPECT_TRUE(shell.has_window("main"));

  shell.set_window_event_handler([&](WindowEvent& e) {
    events.push_back(e.label + (e.kind == WindowEventKind::Destroyed ? " destroyed" : " other"));
  });
  EXPECT_TRUE(shell.request_close("main"));
  EXPECT_THAT(events, ElementsAre("main other", "main other", "main destroyed"));  // close, focus lost, destroyed
  EXPECT_FALSE(shell.has_window("main"));
  EXPECT_EQ(shell.show("main").error(), window_not_found_text("main"));
}

// With the desktop attached, the popup's focus is the desktop's foreground, and
// the window the user was in comes back when the popup hides.
TEST_F(SimShellEvents, FocusFollowsTheDesktopForeground) {
  auto& fg = desk.foreground();
  fg.add_window(0x77, 9, "gedit");
  fg.activate(0x77);
  ASSERT_TRUE(shell.show("popup"));
  ASSERT_TRUE(shell.set_focus("popup"));
  EXPECT_EQ(fg.foreground_window(), *shell.native_window("popup"));
  EXPECT_EQ(fg.window_process_id(*shell.native_window("popup")), fg.current_process_id());
  ASSERT_TRUE(shell.hide("popup"));
  EXPECT_EQ(fg.foreground_window(), 0x77u);
}

TEST_F(SimShellEvents, FailuresAreScriptedPerOperationAndLabel) {
  shell.fail("hide", "popup", "cannot hide", 1);
  EXPECT_EQ(shell.hide("popup").error(), "cannot hide");
  EXPECT_TRUE(shell.hide("popup"));
  shell.fail("emit", "*", "no pages", -1);
  EXPECT_FALSE(shell.emit("popup-shown", nullptr));
  EXPECT_FALSE(shell.emit("first-popup", nullptr));
  EXPECT_TRUE(shell.emit_to("popup", "paste-failed", json::Value("x")));
  ASSERT_EQ(shell.emitted().size(), 1u);
  EXPECT_EQ(shell.emitted()[0].target, "popup");
}

// pump_events stands for a nested main loop: it runs what the test scheduled on
// the clock within the wait, and reports an exit request.
TEST_F(SimShellEvents, PumpRunsScheduledWorkAndSeesExit) {
  auto& clock = desk.clock();
  const auto t0 = clock.now();
  int page_calls = 0;
  clock.after(120ms, [&] { shell.post([&] { ++page_calls; }); });
  EXPECT_FALSE(shell.pump_events(50ms));
  EXPECT_EQ(clock.now() - t0, 50ms);
  EXPECT_FALSE(shell.pump_events(50ms));
  EXPECT_FALSE(shell.pump_events(50ms));  // the timer fires at 120 ms, inside this wait
  EXPECT_EQ(page_calls, 1);
  EXPECT_EQ(clock.now() - t0, 120ms);
  shell.exit(0);
  EXPECT_TRUE(shell.pump_events(50ms));
  EXPECT_EQ(clock.now() - t0, 120ms);  // returns at once
  EXPECT_TRUE(clock.waits().empty());
}

TEST_F(SimShellEvents, UnknownCommandIsRejectedByTheShell) {
  shell.set_command_handler([](CommandCall& call) {
    if (call.name != "get_config") return false;
    call.reply.resolve(json::Value(call.window_label));
    return true;
  });
  auto ok = shell.invoke("popup", "get_config");
  ASSERT_TRUE(ok->result);
  EXPECT_EQ(**ok->result, json::Value("popup"));
  auto unknown = shell.invoke("popup", "Get_config");
  EXPECT_FALSE(unknown->handled);
  EXPECT_EQ(unknown->result->error(), json::Value("command Get_config not found"));
}

}  // namespace
}  // namespace vellumo::shell::sim
