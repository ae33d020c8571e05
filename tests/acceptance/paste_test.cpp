// The paste road on a desktop: the hotkey over the text client, a query typed into
// the popup and Enter put the prompt's text into the client, with what the clipboard
// held, a fill-in value, the password mark carried over, and the popup kept open.
#include <gtest/gtest.h>

#include "acceptance/program.hpp"
#include "x11/mini_clipboard_manager.hpp"

namespace vellumo::testing {
namespace {

using std::chrono::seconds;

enum class Copy { Nothing, Plain, Password };

// Puts `text` on the clipboard; a password is offered with its hint by a program that
// serves it until the vellumo paste takes the clipboard over.
std::unique_ptr<HelperProcess> copy_first(Copy kind, const std::string& text) {
  if (kind == Copy::Plain) clipboard_from_xclip(text);
  if (kind != Copy::Password) return nullptr;
  auto owner = std::make_unique<HelperProcess>(std::vector<std::string>{VELLUMO_MARKED_COPY, text});
  EXPECT_TRUE(owner->wait_for("OWNER", kDeadline));
  return owner;
}

// Each row from the popup summoned over the client: the query, then what is typed
// after its Enter; the text it adds to the client's field; whether the clipboard the
// program leaves carries the password hint. A {clipboard} prompt carries what another
// program put on the clipboard, and the same again after the program's own paste went
// through the clipboard; a password keeps its mark only on the text that holds it.
TEST_F(Program, TypingAQueryAndEnterPastesThePromptIntoTheOtherProgram) {
  TextClient client;
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";

  const std::string copied = "TypeError: x is undefined";
  const std::string password = "hunter2-correct-horse";
  const std::string unclear = "I didn't understand what you meant by this:\n\n";
  struct Case {
    const char* query;
    Copy copy;
    std::vector<std::string> keys_after;
    std::string pasted;
    bool marked;
  };
  const Case cases[] = {
      {"one question", Copy::Nothing, {}, "Ask me your questions one at a time.", false},
      {"understand", Copy::Plain, {}, unclear + copied, false},
      {"understand", Copy::Nothing, {}, unclear + copied, false},
      {"curate",
       Copy::Nothing,
       {"write tests", "key:Return"},
       "Give me a prompt that asks you to write tests, written for this project and its standards.",
       false},
      {"understand", Copy::Password, {}, unclear + password, true},
      {"one question", Copy::Password, {}, "Ask me your questions one at a time.", false},
  };
  std::string field;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_TRUE(client.activate(*x_));
    const auto owner = copy_first(c.copy, c.copy == Copy::Password ? password : copied);
    ASSERT_TRUE(summon_over(client, app, popup));
    if (&c == &cases[0]) screenshot("popup.png");
    const auto now = pick(client, popup, c.query, c.keys_after);
    ASSERT_TRUE(now) << "nothing arrived in the text client";
    ASSERT_TRUE(now->starts_with(field)) << *now;
    EXPECT_EQ(now->substr(field.size()), c.pasted);
    field = *now;
    EXPECT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }, kDeadline));

    const auto targets = foreign_paste("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->find("x-kde-passwordManagerHint\n") != std::string::npos, c.marked) << *targets;
    if (c.marked) {
      EXPECT_EQ(foreign_paste("x-kde-passwordManagerHint"), "secret");
    }
  }
}

// Escape and, before the popup is gone, the first key of the hotkey pressed again: the
// next summon's first key (Enter here) still reaches the page and pastes. WebKitGTK hands
// a key the page leaves alone back to its window; when that window was hidden in the
// meantime, the next key it gets went to GTK instead of the page.
TEST_F(Program, AKeyPressedAsThePopupGoesLeavesTheNextSummonsFirstKeyToThePage) {
  TextClient client;
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";

  ASSERT_TRUE(summon_over(client, app, popup));
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", "0", "Escape", "Control_L"}), 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }, kDeadline));
  ASSERT_TRUE(summon_over(client, app, popup));
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
  EXPECT_TRUE(client.next_paste(std::chrono::seconds(10))) << "the first key after the summon was lost";
}

// Kept open (Ctrl+K in the popup), the popup stays up after a paste, and the next
// paste goes to the window that was last in front, not the one it was summoned over.
TEST_F(Program, KeptOpenThePopupPastesIntoTheWindowLastInFront) {
  TextClient first, second;
  ASSERT_NE(first.window(), 0u);
  ASSERT_NE(second.window(), 0u);
  // Side by side, so neither hides the popup shown over the first.
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowmove", std::to_string(second.window()), "900", "500"}), 0);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(first, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";

  ASSERT_TRUE(summon_over(first, app, popup));
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+k"}), 0);
  EXPECT_EQ(pick(first, popup, "one question"), "Ask me your questions one at a time.");
  EXPECT_TRUE(x_->viewable(popup)) << "the kept-open popup hid after the paste";

  // The user clicks into the second client and back into the popup.
  ASSERT_TRUE(second.activate(*x_));
  EXPECT_TRUE(x_->viewable(popup)) << "the kept-open popup hid when it lost the focus";
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(popup)}), 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup; }, kDeadline));
  EXPECT_EQ(pick(second, popup, "go ahead"), "Go ahead. You have the green light.");
  EXPECT_TRUE(x_->viewable(popup));
}

// A program the machine's load holds back asks for the clipboard well after the Ctrl+V
// (here 600 ms, where the paste waited 120 ms for it before its Enter): an auto-enter
// prompt's Enter reaches it behind the text, which it would otherwise submit without.
TEST_F(Program, AnAutoEnterPromptsEnterFollowsItsTextIntoAProgramSlowToPaste) {
  write_library_with_auto_enter("slow-standup", "Slow standup", "Standup: all green");

  TextClient client({"--paste-after", "600"});
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";
  ASSERT_TRUE(summon_over(client, app, popup));
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "slow standup"}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);

  // The client's reports of the paste and the Enter, in the order it had them.
  std::vector<std::string> order;
  std::optional<std::string> field;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (order.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto line = client.output().read_line(left);
    if (!line) break;
    if (line->starts_with("TEXT ")) {
      order.push_back("TEXT");
      field = from_hex(line->substr(5));
    }
    if (*line == "ENTER") order.push_back("ENTER");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"TEXT", "ENTER"}));
  EXPECT_EQ(field, "Standup: all green");
}

// What a paste left on the clipboard belongs to the program; where a clipboard manager
// runs, the program hands it over as it quits, so the text can still be pasted by hand.
TEST_F(Program, ThePastedTextStaysOnTheClipboardAfterQuitWhereAClipboardManagerRuns) {
  MiniClipboardManager manager;
  TextClient client;
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";
  ASSERT_TRUE(summon_over(client, app, popup));
  const std::string text = "Ask me your questions one at a time.";
  ASSERT_EQ(pick(client, popup, "one question"), text);

  EXPECT_EQ(wait_exit(start({"--quit"})), 0);
  EXPECT_EQ(wait_exit(app), 0) << "the program did not end after --quit";
  EXPECT_EQ(manager.wait_saved(kDeadline), text) << "the clipboard manager was not handed the text";
  EXPECT_EQ(foreign_paste(), text);
}

}  // namespace
}  // namespace vellumo::testing
