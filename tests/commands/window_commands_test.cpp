/*
 * Runs the window, clipboard and quit commands against the simulated shell and desktop. The
 * fixture routes calls to dispatch_command with its own hooks, so opening the manager becomes an
 * entry in a list instead of a real window. Clipboard tests first put a user's copy in place, with
 * or without privacy markers, then copy through the command and look at which markers came along.
 * The remaining tests set state flags or simulated failures directly and check both the answer and
 * the state left behind.
 */
#include "commands/window_commands.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_fixture.hpp"
#include "paste/paste_engine.hpp"
#include "platform/clipboard_access.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

using Marker = std::pair<std::string, std::vector<std::uint8_t>>;
// This marker carries no bytes, so its presence alone has to count; the two below each carry four
// zero bytes.
const Marker kMonitoring{std::string(platform::kExcludeMonitoringFormat), {}};
const Marker kNoHistory{std::string(platform::kHistoryFormat), {0, 0, 0, 0}};
const Marker kNoCloud{std::string(platform::kCloudFormat), {0, 0, 0, 0}};

class WindowCommands : public CommandTest {
 protected:
  WindowCommands() {
    hooks.open_manager_to_edit = [this](std::string_view id) {
      // Notes whether the popup was still visible at the moment of the call, which makes the order
      // of hide and open testable. A popup that was never built counts as not shown.
      opened.push_back(std::string(id) + (sim.shell.is_visible("popup").value_or(false) ? " (popup shown)" : ""));
    };
    // The handler passes this fixture's hooks on each call, so a test may still change them after
    // construction.
    sim.shell.set_command_handler([this](shell::CommandCall& c) { return dispatch_command(sim.app, c, hooks); });
  }

  // Reports in the fixed order monitoring, cloud, history, whatever order they were placed in;
  // expected lists must be written in that order to match.
  std::vector<std::string> markers_on_clipboard() {
    std::vector<std::string> present;
    for (std::string_view name :
         {platform::kExcludeMonitoringFormat, platform::kCloudFormat, platform::kHistoryFormat})
      if (sim.desk.clipboard().has(name)) present.emplace_back(name);
    return present;
  }
  static std::string text_arg(std::string_view text) {
    json::Object o;
    o.insert_or_assign("text", std::string(text));
    return compact(json::Value(std::move(o)));
  }

  ProgramHooks hooks;
  std::vector<std::string> opened;
};

TEST_F(WindowCommands, EditInManagerHidesThePopupThenOpensTheManagerOnThePrompt) {
  EXPECT_EQ(ok("popup", "edit_in_manager", R"({"id":"p-1"})"), json::Value());  // no popup: only the manager
  sim.build_popup();
  ASSERT_TRUE(sim.shell.show("popup"));
  sim.state.keep_open = true;
  // An id that matches no prompt is handed on unchanged; the command doesn't refuse it.
  EXPECT_EQ(ok("popup", "edit_in_manager", R"({"id":"no such prompt"})"), json::Value());
  EXPECT_EQ(opened, (std::vector<std::string>{"p-1", "no such prompt"}));
  // value_or(true) makes a vanished popup fail this check: the window must still exist and be
  // hidden, not closed.
  EXPECT_FALSE(sim.shell.is_visible("popup").value_or(true));
  EXPECT_TRUE(sim.state.keep_open.load()) << "a plain hide: keep-open stays";
  EXPECT_EQ(read_bytes(config_file()), "") << "no size recorded";

  // Only "hide" is made to fail, so the show on the next line still works and the popup is really
  // visible when the command runs.
  sim.shell.fail("hide", "popup", "the window is gone");
  ASSERT_TRUE(sim.shell.show("popup"));
  EXPECT_EQ(ok("popup", "edit_in_manager", R"({"id":"p-2"})"), json::Value());
  EXPECT_EQ(opened.back(), "p-2 (popup shown)") << "a failed hide still opens the manager";
  EXPECT_EQ(refused("popup", "edit_in_manager", R"({"id":7})"),
            json::Value("invalid args `id` for command `edit_in_manager`: invalid type: integer `7`, expected a string"));
}

TEST_F(WindowCommands, ACopyKeepsTheUsersPrivacyOnlyWhenItContainsTheirText) {
  const std::string history(platform::kHistoryFormat), cloud(platform::kCloudFormat),
      monitoring(platform::kExcludeMonitoringFormat);
  struct Case {
    const char* what;
    std::optional<std::string> user_text;
    std::vector<Marker> user_markers;
    std::string copied;
    std::vector<std::string> markers;  // in the order monitoring, cloud, history
  };
  // With a history marker on "s3cret", copying "use s3cret here" yields cloud and history, while
  // "use nothing here" yields none. A monitoring marker brings all three. An empty user text is
  // contained in every string, so it needs its own rule: it must not make "anything" private. The
  // comparison is case-sensitive, as "S3CRET" shows.
  const Case cases[] = {
      {"history marker, text contained", "s3cret", {kNoHistory}, "use s3cret here", {cloud, history}},
      {"history marker, text not contained", "s3cret", {kNoHistory}, "use nothing here", {}},
      {"monitoring marker, text contained", "s3cret", {kMonitoring}, "s3cret", {monitoring, cloud, history}},
      {"all three", "s3cret", {kMonitoring, kNoHistory, kNoCloud}, "x s3cret", {monitoring, cloud, history}},
      {"markers but an empty text", "", {kNoHistory}, "anything", {}},
      {"markers but no text", std::nullopt, {kNoHistory}, "anything", {}},
      {"no markers", "s3cret", {}, "use s3cret here", {}},
      {"contained in other case only", "s3cret", {kNoHistory}, "S3CRET", {}},
  };
  for (const auto& c : cases) {
    // Each round starts with a fresh user copy, so neither the text nor the markers of the
    // previous row can decide this one.
    sim.desk.clipboard().external_copy(c.user_text, c.user_markers);
    EXPECT_EQ(ok("main", "set_clipboard_text", text_arg(c.copied)), json::Value()) << c.what;
    EXPECT_EQ(sim.desk.clipboard().text(), c.copied) << c.what;
    EXPECT_EQ(markers_on_clipboard(), c.markers) << c.what;
  }
  // Asked once at the end, so it covers the clipboard handling of all the rows.
  EXPECT_TRUE(sim.desk.clipboard().misuse().empty());
}

TEST_F(WindowCommands, ACopyOverTheProgramsOwnPasteLooksAtTheUsersEarlierText) {
  sim.desk.clipboard().external_copy("s3cret", {kNoHistory});
  // A paste of a prompt holding the private text leaves it on the clipboard...
  ASSERT_EQ(paste::paste_snippet(sim.app, {"Reply to {clipboard}", false, std::nullopt, false}), "copied");
  // ...and a manager copy of the user's text is still private, the snapshot untouched.
  auto snapshot = [&] { return sim.state.clipboard_snapshot.with([](const auto& s) { return s; }); };
  // The lambda returns the snapshot by value, so this copy can't change along with the state and
  // the comparison at the end means something.
  const auto before = snapshot();
  ASSERT_TRUE(before.has_value());
  // The clipboard now holds the pasted reply, which "s3cret, again" does not contain. Markers can
  // only come from comparing with the user's earlier "s3cret".
  EXPECT_EQ(ok("main", "set_clipboard_text", text_arg("s3cret, again")), json::Value());
  EXPECT_EQ(markers_on_clipboard(), (std::vector<std::string>{std::string(platform::kCloudFormat),
                                                              std::string(platform::kHistoryFormat)}));
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(WindowCommands, ClipboardFailuresAreItsSentences) {
  sim.desk.clipboard().set_held(true);
  EXPECT_EQ(refused("main", "set_clipboard_text", text_arg("x")),
            json::Value("The native clipboard is not accessible due to being held by another party."));
  // A held clipboard is tried six times before the command gives up, so changing the retry count
  // means changing this number.
  EXPECT_EQ(sim.desk.clipboard().open_attempts(), 6);
  sim.desk.clipboard().set_held(false);
  sim.desk.clipboard().fail_set_text(true);
  EXPECT_EQ(refused("main", "set_clipboard_text", text_arg("x")),
            json::Value("Unknown error while interacting with the clipboard: Could not place the specified text to "
                        "the clipboard"));
  sim.desk.clipboard().fail_set_text(false);
  // The user's text must be private and contained in the copy, or no marker would be written and
  // the failure set below would never be met. A copy that can't be marked is refused, not reported
  // as done.
  sim.desk.clipboard().external_copy("s3cret", {kNoHistory});
  sim.desk.clipboard().fail_set_data(platform::kHistoryFormat, true);
  EXPECT_EQ(refused("main", "set_clipboard_text", text_arg("s3cret")),
            json::Value("Unknown error while interacting with the clipboard: Failed to exclude data from clipboard "
                        "history"));
}

TEST_F(WindowCommands, QuitNowEndsTheProgramUnlessTheSessionIsEnding) {
  sim.state.session_ending = true;
  EXPECT_EQ(ok("main", "quit_now"), json::Value());
  // A second request while the session ends gets the same answer and still sets no exit code.
  EXPECT_EQ(ok("main", "quit_now"), json::Value());
  EXPECT_TRUE(sim.state.quit_acknowledged.load());
  EXPECT_EQ(sim.shell.exit_code(), std::nullopt) << "the session's end is the system's to make";

  sim.state.session_ending = false;
  // Cleared by hand, since the first half set it and the last check would otherwise read that old
  // value.
  sim.state.quit_acknowledged = false;
  EXPECT_EQ(ok("main", "quit_now"), json::Value());
  EXPECT_EQ(sim.shell.exit_code(), 0);
  EXPECT_FALSE(sim.state.quit_acknowledged.load());
}

}  // namespace
}  // namespace vellumo::commands
