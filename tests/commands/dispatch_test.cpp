/*
 * Exercises the path from a page's call by name to its answer, first with the program's own
 * command table and then with a small table whose rows echo, refuse or throw. The simulated shell
 * passes a call to the installed handler, which looks the name up and runs the body at once or
 * hands it to the spawner. A task's answer therefore stays empty until the test runs the spawner's
 * queue. Several tests set shared application state before a call and read it afterwards to see
 * what the body changed.
 */
#include "commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "platform/log_capture.hpp"
#include "shell/command.hpp"
#include "store/notices.hpp"
#include "support/sim_app.hpp"

namespace vellumo::commands {
namespace {

using vellumo::testing::SimApp;

json::Value parse(std::string_view text) { return json::parse(text).value(); }

shell::CommandResult not_found(std::string_view name) {
  return std::unexpected(json::Value(shell::command_not_found_text(name)));
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    sim.shell.set_command_handler([this](shell::CommandCall& call) { return dispatch_command(sim.app, call); });
  }

  // A page's call; the result once answered.
  std::optional<shell::CommandResult> call(std::string_view window, std::string_view name,
                                           std::string_view args = "{}") {
    // Runs no queued tasks, so for a task command this returns an empty optional unless the call
    // was answered on the spot, as when its thread can't start.
    return sim.shell.invoke(window, name, parse(args))->result;
  }

  SimApp sim;
};

// ---- names ---------------------------------------------------------------------

TEST_F(DispatchTest, OnlyTheWholeExactNameCounts) {
  // These differ from the real name by case, by a space or newline at an end, by a cut letter, or
  // are empty. The arguments are valid, so a looser match would turn keep_open on and be caught
  // below.
  for (std::string_view name : {"Set_keep_open", "set_keep_open ", " set_keep_open", "set_keep_ope", "SET_KEEP_OPEN",
                                "set_keep_open\n", ""}) {
    auto reply = sim.shell.invoke("popup", name, parse(R"({"on":true})"));
    EXPECT_FALSE(reply->handled) << name;
    EXPECT_EQ(reply->result, not_found(name)) << name;
  }
  EXPECT_FALSE(sim.state.keep_open.load()) << "no body ran";
}

TEST_F(DispatchTest, CommandsWithoutABodyYetAreNotFound) {
  // Rows come with their bodies; until then the shell refuses the name like any other.
  for (std::string_view name : {"add_pack", "delete_pack", "rename_pack", "read_pack_file", "export_pack_file",
                                "import_pack_file", "create_generated_file", "get_autostart", "set_autostart",
                                "set_hotkey", "quit_now", "edit_in_manager"}) {
    // A name that has gained a row is skipped, so this list needs no edit when a body arrives.
    const auto table = command_table();
    if (std::any_of(table.begin(), table.end(), [&](const CommandRow& row) { return row.name == name; })) continue;
    EXPECT_EQ(call("main", name), not_found(name)) << name;
  }
}

// ---- the bodies of the table ---------------------------------------------------------

TEST_F(DispatchTest, SetKeepOpenStoresAndRepliesTheValue) {
  struct Case {
    bool before;
    const char* args;
    shell::CommandResult reply;
    bool after;
  };
  const shell::CommandResult refused_one = std::unexpected(json::Value(
      "invalid args `on` for command `set_keep_open`: invalid type: integer `1`, expected a boolean"));
  // `before` and `after` show that a refusal leaves the flag alone from either starting value. An
  // unknown key such as `extra` draws no complaint; the refusal is about `on`.
  const Case cases[] = {
      {false, R"({"on":true})", json::Value(true), true},
      {true, R"({"on":true})", json::Value(true), true},
      {true, R"({"on":false})", json::Value(false), false},
      {false, R"({"on":1})", refused_one, false},
      {true, R"({"on":1,"extra":2})", refused_one, true},
  };
  for (const auto& c : cases) {
    sim.state.keep_open.store(c.before);
    EXPECT_EQ(call("popup", "set_keep_open", c.args), c.reply) << c.args;
    EXPECT_EQ(sim.state.keep_open.load(), c.after) << c.args;
  }
}

TEST_F(DispatchTest, GetClipboardTextRepliesTheUsersTextFromATask) {
  // The reading waits on another program: the main thread only hands the call over.
  auto first = sim.shell.invoke("popup", "get_clipboard_text", parse("{}"));
  EXPECT_TRUE(first->handled);
  EXPECT_FALSE(first->result.has_value());
  EXPECT_EQ(sim.desk.spawner().pending_names(), (std::vector<std::string>{"get_clipboard_text"}));
  sim.desk.spawner().run_all();
  EXPECT_EQ(first->result, json::Value("")) << "empty clipboard";

  // Hides the fixture's `call` and runs the queue before reading the result; the fixture's version
  // would return an empty optional for this task command.
  auto call = [&](std::string_view window, std::string_view name) {
    auto made = sim.shell.invoke(window, name, parse("{}"));
    sim.desk.spawner().run_all();
    return made->result;
  };
  // An image with no text gives an empty string, not a refusal.
  sim.desk.clipboard().external_copy(std::nullopt, {{"image/png", {1, 2, 3}}});
  EXPECT_EQ(call("popup", "get_clipboard_text"), json::Value("")) << "no text on the clipboard";
  sim.desk.clipboard().external_copy("user text");
  EXPECT_EQ(call("main", "get_clipboard_text"), json::Value("user text"));

  // The program pasted over it: the user's text is still what the pages see.
  sim.desk.clipboard().external_copy("expanded prompt");
  // Read after the copy, so the number in the snapshot is that of the clipboard as it now stands,
  // holding the pasted text.
  const std::uint32_t sequence = sim.desk.clipboard().sequence_number();
  sim.state.clipboard_snapshot.with([&](std::optional<state::ClipboardSnapshot>& s) {
    s = state::ClipboardSnapshot{"expanded prompt", "user text", sequence, {}};
  });
  EXPECT_EQ(call("popup", "get_clipboard_text"), json::Value("user text"));
}

TEST_F(DispatchTest, TakeNoticesDrainsTheQueueInOrder) {
  store::push_notice(sim.app, "hotkey-failed", "Couldn't register the hotkey");
  store::push_notice(sim.app, "config-recovered", "config.json was unreadable");
  EXPECT_EQ(call("main", "take_notices", R"({"ignored":true})"),
            parse(R"([{"kind":"hotkey-failed","message":"Couldn't register the hotkey"},)"
                  R"({"kind":"config-recovered","message":"config.json was unreadable"}])"));
  // Taking empties the queue: a second call gives an empty array, not null.
  EXPECT_EQ(call("main", "take_notices"), json::Value(json::Array{}));
}

TEST_F(DispatchTest, HidePopupHidesAndEndsKeepOpen) {
  sim.build_popup();
  (void)sim.shell.show("popup");
  // The window is shown and the flag raised first, so the call has both to change. JSON null is
  // accepted here in place of an argument object.
  sim.state.keep_open.store(true);
  EXPECT_EQ(call("popup", "hide_popup", "null"), json::Value(nullptr));
  EXPECT_FALSE(sim.shell.find_window("popup")->visible);
  EXPECT_FALSE(sim.state.keep_open.load());
}

// ---- the dispatcher itself, on rows of its own -------------------------------------------

// Each test row answers with what it was given, so the dispatch rules show directly.
shell::CommandResult echo_label(const Call& c) { return json::Value(std::string(c.window_label)); }
// Serves a main row and a task row. The error text carries the name the call was made by, hence
// `task_echo_id` in the refusal expected below.
shell::CommandResult echo_id(const Call& c) {
  return with_args(c, [](std::string id) { return reply_value(id); }, arg::String{"id"});
}
shell::CommandResult stale(const Call&) { return refuse_save_error(store::SaveError::stale(3)); }
shell::CommandResult failed(const Call&) { return refuse_save_error(store::SaveError::failed("disk full")); }
shell::CommandResult library(const Call&) {
  store::Snippet a;
  a.id = "a";
  a.title = "A";
  a.text = "x";
  return reply_json_text(store::library_reply_json({{a}, 4}));
}
shell::CommandResult throws(const Call&) { throw std::runtime_error("prompt text"); }

constexpr CommandRow kTestRows[] = {
    {"echo_label", Run::main, &echo_label}, {"echo_id", Run::main, &echo_id},
    {"task_echo_id", Run::task, &echo_id},  {"stale", Run::main, &stale},
    {"failed", Run::main, &failed},         {"library", Run::main, &library},
    {"task_throws", Run::task, &throws},
};

class TestTableDispatch : public DispatchTest {
 protected:
  // The base constructor has already installed the real table's handler; this one takes its place,
  // so names in these tests resolve against kTestRows alone.
  TestTableDispatch() {
    sim.shell.set_command_handler([this](shell::CommandCall& c) { return dispatch(sim.app, kTestRows, c); });
  }
};

TEST_F(TestTableDispatch, TheCallersLabelIsTheShellsNeverTheMessages) {
  // The message claims to come from `main` under three keys; the body must still see `popup`, the
  // window the call was made from.
  EXPECT_EQ(call("popup", "echo_label", R"({"window_label":"main","label":"main","window":"main"})"),
            json::Value("popup"));
  EXPECT_EQ(call("main", "echo_label"), json::Value("main"));
}

TEST_F(TestTableDispatch, RefusalsAndRecordsReachThePageAsValues) {
  // The page gets an object it can branch on by `kind`, with the revision or message beside it,
  // rather than a sentence.
  EXPECT_EQ(call("main", "stale"), shell::CommandResult(std::unexpected(parse(R"({"kind":"stale","revision":3})"))));
  EXPECT_EQ(call("main", "failed"),
            shell::CommandResult(std::unexpected(parse(R"({"kind":"failed","message":"disk full"})"))));
  // The snippet's category and autoEnter are at their defaults and don't appear in the reply,
  // while other default fields such as `pack` and `uses` do.
  EXPECT_EQ(call("main", "library"),
            parse(R"({"snippets":[{"id":"a","title":"A","text":"x","tags":[],"pack":"","group":"",)"
                  R"("configValues":{},"uses":0,"pinned":false,"pinnedAt":0}],"revision":4})"));
}

TEST_F(TestTableDispatch, ATaskTakesTheCallOverAndAnswersLater) {
  auto ok = sim.shell.invoke("main", "task_echo_id", parse(R"({"id":"p1"})"));
  auto bad = sim.shell.invoke("main", "task_echo_id", parse(R"({"id":false})"));
  EXPECT_TRUE(ok->handled && bad->handled);
  EXPECT_FALSE(ok->result.has_value()) << "nothing answered before the task ran";
  // Two tasks ran, so the call with the bad argument was queued as well; its refusal comes from
  // inside the task.
  EXPECT_EQ(sim.desk.spawner().run_all(), 2u);
  EXPECT_EQ(ok->result, json::Value("p1"));
  EXPECT_EQ(bad->result, shell::CommandResult(std::unexpected(json::Value(
                             "invalid args `id` for command `task_echo_id`: invalid type: boolean `false`, "
                             "expected a string"))));
}

TEST_F(TestTableDispatch, ATaskThatCannotStartOrThatThrowsStillAnswersOnce) {
  platform::testing::LogCapture log;
  // Just the next spawn fails. The refusal is then given straight away, which is why `call` has it
  // without running the queue.
  sim.desk.spawner().fail_spawns(1);
  EXPECT_EQ(call("main", "task_echo_id", R"({"id":"p1"})"),
            shell::CommandResult(std::unexpected(json::Value("couldn't start task_echo_id"))));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"WARN|vellumo_lib::commands|couldn't start a thread for the command task_echo_id"}));

  // The body throws before it replies, so the page gets the shell's fixed text; the exception's
  // own text, `prompt text`, stays out of the answer.
  auto thrown = sim.shell.invoke("main", "task_throws", parse("{}"));
  sim.desk.spawner().run_all();
  EXPECT_EQ(sim.desk.spawner().threw(), (std::vector<std::string>{"task_throws"}));
  EXPECT_EQ(thrown->result,
            shell::CommandResult(std::unexpected(json::Value(std::string(shell::Reply::kUnansweredText)))));
}

}  // namespace
}  // namespace vellumo::commands
