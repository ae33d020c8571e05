// The popup under fast hands: keys sent with no pause between them (as a person who
// knows the program types), many rounds over, next to the text client. Whatever the
// keys meet on the way (a summon still reloading, a popup on its way out, the focus
// not yet taken), what they mean happens, and nothing else reaches the other program.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acceptance/program.hpp"
#include "shell/key_catch.hpp"

namespace vellumo::testing {
namespace {

using namespace std::chrono_literals;

// Enough rounds that an order of events that comes one time in several shows.
constexpr int kRounds = 20;

struct Query {
  const char* typed;
  const char* pasted;
};
// Two seed prompts, taken in turn, so that a paste of the wrong one shows.
constexpr Query kQueries[] = {
    {"one question", "Ask me your questions one at a time."},
    {"go ahead", "Go ahead. You have the green light."},
};

// What reached the client up to its next paste: the keys typed into it but the
// paste's own Ctrl+V, and its field after the paste (nullopt when none came: an Enter
// that reached the client ends the wait, as no paste follows it).
struct Arrival {
  std::vector<std::string> strays;
  std::optional<std::string> field;
  std::string lines;  // everything the client said meanwhile, for a failure's message
};

Arrival next_paste(TextClient& client) {
  Arrival arrival;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return arrival;
    auto line = client.output().read_line(left);
    if (!line) return arrival;
    arrival.lines += *line + "; ";
    if (line->starts_with("TEXT ")) {
      arrival.field = from_hex(line->substr(5));
      return arrival;
    }
    if (line->starts_with("KEY ") && *line != "KEY ctrl+v") arrival.strays.push_back(line->substr(4));
    if (*line == "ENTER") return arrival;
  }
}

// The keys as xdotool names them, pressed in one run with no pause between them; a
// text stands for the keys that type it ("ab c": a, b, space, c). One `key` command
// takes them all: xdotool's `type` would take every word after it as text.
int keys_at_once(std::initializer_list<std::string_view> keys) {
  std::vector<std::string> args{"xdotool", "key", "--delay", "0"};
  for (std::string_view k : keys) {
    const bool named = k.find('+') != std::string_view::npos || k == "Escape" || k == "Return";
    if (named) {
      args.emplace_back(k);
    } else {
      for (char c : k) args.emplace_back(c == ' ' ? std::string("space") : std::string(1, c));
    }
  }
  return XvfbSession::run(args);
}

// The keys the client reports being typed into it (not a paste), until `count` came or
// 30 s passed.
std::vector<std::string> typed_into(TextClient& client, std::size_t count) {
  std::vector<std::string> keys;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (keys.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    auto line = client.output().read_line(left);
    if (!line) break;
    if (line->starts_with("KEY ")) keys.push_back(line->substr(4));
  }
  return keys;
}

// The program's web process (WebKit's, a child of the program), pinned: the tests stop
// and go on with it, and a signal must never reach a process that took its number.
std::shared_ptr<PinnedProcess> web_process_of(pid_t app) {
  const std::vector<pid_t> found = child_processes(app, "WebKitWebProces");
  return std::make_shared<PinnedProcess>(found.empty() ? -1 : found.front());
}

class PopupKeys : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    before_start();
    client_ = std::make_unique<TextClient>(client_events());
    ASSERT_NE(client_->window(), 0u);
    popup_ = start_hidden_until_ready(*client_, app_);
    ASSERT_NE(popup_, 0u) << "the popup never took keys";
    // On a busy machine the page takes the start-up's first Escape late, one more is
    // typed meanwhile, and it reaches the client once the popup is gone: the rounds
    // count what the client says after a key of the test's own, typed into it now.
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "F12"}), 0);
    ASSERT_TRUE(client_->output().wait_for("KEY F12", kDeadline));
  }

  void TearDown() override {
    client_.reset();
    Program::TearDown();
  }

  // Before the program starts, with its folders made.
  virtual void before_start() {}
  // Whether the client reports every key event with its modifiers.
  virtual bool client_events() const { return false; }

  // The round's paste reached the client, and nothing else did.
  void expect_only_the_paste(const Query& q) {
    const Arrival arrival = next_paste(*client_);
    ASSERT_EQ(arrival.strays, std::vector<std::string>{}) << "keys reached the other program";
    ASSERT_TRUE(arrival.field) << "no paste came; the client said: " << arrival.lines << " The popup "
                               << (x_->viewable(popup_) ? "shows" : "is hidden") << "; the active window is "
                               << (x_->active_window() == client_->window() ? "the client's"
                                   : x_->active_window() == popup_     ? "the popup"
                                                                       : std::to_string(x_->active_window()));
    ASSERT_TRUE(arrival.field->starts_with(field_)) << *arrival.field;
    EXPECT_EQ(arrival.field->substr(field_.size()), q.pasted);
    field_ = *arrival.field;
  }

  // Over the popup whose page is stopped: the hotkey and "abc" at once hide it within the
  // wait for the page's mark, and "abc" reaches the client.
  void expect_the_hotkey_closes_the_stopped_popup() {
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", "abc"}), 0);
    ASSERT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup_); }, shell::KeyCatch::kMarkLimit + 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, shell::KeyCatch::kMarkLimit + 5s);
    EXPECT_EQ(typed_into(*client_, 3), (std::vector<std::string>{"a", "b", "c"}));
  }

  bool popup_hidden() {
    return XInspector::wait_for([&] { return !x_->viewable(popup_); }, kDeadline);
  }

  // Summons the popup over the client and closes it with the hotkey and a word typed at
  // once: the word arrives in the client, in `took` from the keys to its last letter.
  // With `others_may_show`, the popup may be up already.
  void close_with_a_word(std::chrono::milliseconds& took, bool others_may_show = false) {
    ASSERT_TRUE(summon_over(*client_, app_, popup_, others_may_show));
    ASSERT_TRUE(client_->forget_said(*x_));
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", "hello"}), 0);
    ASSERT_EQ(typed_into(*client_, 5), (std::vector<std::string>{"h", "e", "l", "l", "o"}));
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed);
    ASSERT_TRUE(popup_hidden());
  }

  // Rounds of close_with_a_word: the slowest one's time.
  void slowest_close(int rounds, std::chrono::milliseconds& slowest) {
    slowest = 0ms;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::chrono::milliseconds took{};
      ASSERT_NO_FATAL_FAILURE(close_with_a_word(took));
      slowest = std::max(slowest, took);
    }
  }

  // After something that once put the shell's and the page's marks out of step, every
  // close waited for a mark that never came, as long as the program ran: rounds after it
  // are as quick as those before, within a margin well under the wait for a mark. That
  // wait is in every round, so their median is held to it: one round a loaded machine
  // held back is not it. The first round's popup may be up already (`others_may_show`).
  void expect_closes_as_quick_as(std::chrono::milliseconds before, bool others_may_show = false) {
    constexpr auto kMargin = shell::KeyCatch::kMarkLimit * 2 / 3;
    std::vector<std::chrono::milliseconds> took(10);
    std::string times;
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("round " + std::to_string(round) + " after");
      ASSERT_NO_FATAL_FAILURE(close_with_a_word(took[round], others_may_show && round == 0));
      times += " " + std::to_string(took[round].count());
    }
    std::ranges::sort(took);
    EXPECT_LE((took[4] + took[5]) / 2, before + kMargin)
        << "the slowest close before took " << before.count() << " ms; the closes after (ms):" << times;
  }

  std::unique_ptr<TextClient> client_;
  pid_t app_ = -1;
  Window popup_ = 0;
  std::string field_;
};

// In WebKitGTK, Shift+Tab moved the focus out of the page; from then on the page held
// every key.
TEST_F(PopupKeys, ShiftTabThenAQueryAndEnterPastesTheQueriedPrompt) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query& q = kQueries[round % 2];
    ASSERT_TRUE(summon_over(*client_, app_, popup_));
    ASSERT_EQ(keys_at_once({"shift+Tab", q.typed, "Return"}), 0);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// A query, Escape and the hotkey back to back: the hotkey summons the popup again, and
// the next query and Enter paste the prompt queried then. In half the rounds the first
// summon is in the same run, so the second press comes among the keys still held for
// a popup that has not yet taken the focus.
TEST_F(PopupKeys, EscapeAndTheHotkeyBackToBackSummonAgain) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query& q = kQueries[round % 2];
    if (round / 2 % 2 == 0) {
      ASSERT_TRUE(summon_over(*client_, app_, popup_));
      ASSERT_EQ(keys_at_once({"plan", "Escape", "ctrl+alt+v", q.typed, "Return"}), 0);
    } else {
      ASSERT_TRUE(client_->activate(*x_));
      ASSERT_EQ(keys_at_once({"ctrl+alt+v", "plan", "Escape", "ctrl+alt+v", q.typed, "Return"}), 0);
    }
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// The hotkey and at once a query and Enter: the keys wait for the popup rather than
// landing in the program below it.
TEST_F(PopupKeys, TheHotkeyAndAtOnceAQueryAndEnterPasteAlone) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query& q = kQueries[round % 2];
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", q.typed, "Return"}), 0);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// The hotkey three times fast (summon, close, summon), then a query and Enter: each key
// is for what the last press before it made, so the query and Enter reach the popup the
// third press summons, whatever order the presses are acted on in, and nothing but the
// paste reaches the program below.
TEST_F(PopupKeys, TheHotkeyThreeTimesFastThenAQueryAndEnterPasteAlone) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query& q = kQueries[round % 2];
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", "ctrl+alt+v", "ctrl+alt+v", q.typed, "Return"}), 0);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// The hotkey over the showing popup closes it, and a word typed at once after it is for
// the program below: it arrives there whole, in order.
TEST_F(PopupKeys, TheHotkeyClosesThePopupAndAWordTypedAtOnceReachesTheProgramBelow) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(summon_over(*client_, app_, popup_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", "hello"}), 0);
    EXPECT_EQ(typed_into(*client_, 5), (std::vector<std::string>{"h", "e", "l", "l", "o"}));
    ASSERT_TRUE(popup_hidden());
  }
}

// Escape closes the popup, and a word typed at once after it is for the program below:
// the popup keeps the focus a while after Escape, and the keys typed meanwhile reach
// its page, which hands them back, in order, ahead of those typed later.
TEST_F(PopupKeys, EscapeClosesThePopupAndAWordTypedAtOnceReachesTheProgramBelow) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(summon_over(*client_, app_, popup_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_EQ(keys_at_once({"Escape", "shift+h", "ello"}), 0);
    EXPECT_EQ(typed_into(*client_, 5), (std::vector<std::string>{"H", "e", "l", "l", "o"}));
    ASSERT_TRUE(popup_hidden());
  }
}

// An emoji typed through a key map WebKitGTK has no name for reached the page named as
// the shell's mark once was, and every later close waited for its mark in vain.
TEST_F(PopupKeys, AnEmojiTypedIntoTheSearchSlowsNoLaterClose) {
  std::chrono::milliseconds before{};
  ASSERT_NO_FATAL_FAILURE(slowest_close(10, before));
  ASSERT_TRUE(summon_over(*client_, app_, popup_));
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "0", "\xF0\x9F\x98\x80"}), 0);
  ASSERT_EQ(keys_at_once({"Escape"}), 0);
  ASSERT_TRUE(popup_hidden());
  expect_closes_as_quick_as(before);
}

// The hotkey pressed again and again while the program starts (a copy started with the
// session, the user pressing meanwhile): marks sent before the page listened were lost,
// and every later close waited for its mark in vain.
TEST_F(PopupKeys, TheHotkeyPressedWhileTheProgramStartsSlowsNoLaterClose) {
  std::chrono::milliseconds before{};
  ASSERT_NO_FATAL_FAILURE(slowest_close(10, before));
  stop(app_);
  std::erase(running_, app_);
  ASSERT_TRUE(client_->activate(*x_));
  app_ = start({"--hidden"});
  ASSERT_GT(app_, 0);
  std::vector<std::string> presses{"xdotool", "key", "--delay", "50"};
  presses.insert(presses.end(), 160, "ctrl+alt+v");
  ASSERT_EQ(XvfbSession::run(presses), 0);
  popup_ = wait_window("popup", app_);
  ASSERT_NE(popup_, 0u);
  // The presses leave the popup up or not, and a busy start may act on the last of them
  // later still: the page takes keys once an Escape typed in the popup closes it.
  bool ready = false;
  for (const auto deadline = std::chrono::steady_clock::now() + kDeadline;
       !ready && std::chrono::steady_clock::now() < deadline;) {
    if (!x_->viewable(popup_)) {
      ASSERT_EQ(keys_at_once({"ctrl+alt+v"}), 0);
      XInspector::wait_for([&] { return x_->viewable(popup_); }, 3s);
      continue;
    }
    ASSERT_EQ(keys_at_once({"Escape"}), 0);
    ready = XInspector::wait_for([&] { return !x_->viewable(popup_); }, 3s);
  }
  ASSERT_TRUE(ready) << "the popup's page never took keys";
  expect_closes_as_quick_as(before, true);
}

// The hotkey held two seconds (its key repeats), its Ctrl and Alt let go first, then a
// query and Enter: the key's repeats, with the modifiers and without, and its release
// are no text anywhere, and the query is the one typed.
TEST_F(PopupKeys, TheHotkeyHeldThenAQueryPastesThatQuerysPrompt) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query& q = kQueries[round % 2];
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_EQ(XvfbSession::run({"xdotool", "keydown", "ctrl+alt+v", "sleep", "1", "keyup", "alt", "keyup", "ctrl",
                                "sleep", "1", "keyup", "v"}),
              0);
    ASSERT_EQ(keys_at_once({q.typed, "Return"}), 0);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// Beside a client that reports every key event with its modifier state.
class PopupKeysRecorded : public PopupKeys {
 protected:
  bool client_events() const override { return true; }

  // The key events the client reported until one beginning with `until` came, or 30 s
  // passed: "down x 0x0".
  std::vector<std::string> events_until(const std::string& until) {
    std::vector<std::string> events;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return events;
      auto line = client_->output().read_line(left);
      if (!line) return events;
      if (!line->starts_with("EVENT ")) continue;
      events.push_back(line->substr(6));
      if (events.back().starts_with(until)) return events;
    }
  }

  // Once the hotkey has summoned the popup again: Escape closes it, and a key typed into
  // the client after ends what it reports; the key events it reported up to there.
  std::vector<std::string> events_to_the_next_summons_close() {
    EXPECT_TRUE(XInspector::wait_for([&] { return x_->viewable(popup_) && x_->active_window() == popup_; }, kDeadline))
        << "the hotkey did not summon the popup again";
    EXPECT_EQ(keys_at_once({"Escape"}), 0);
    EXPECT_TRUE(popup_hidden());
    EXPECT_TRUE(client_->activate(*x_));
    EXPECT_EQ(XvfbSession::run({"xdotool", "key", "F12"}), 0);
    return events_until("up F12 ");
  }
};

// Escape, a letter and the hotkey, at gaps a person's hands make: the letter is for the
// window that got the focus back, and reaches it once, with the modifiers it was typed
// with (none); of the hotkey's Ctrl and Alt, that window may see them go down if they
// were pressed while it had the focus, as with any other program's hotkey, but it never
// sees them come up while they are held; the hotkey summons the popup again.
TEST_F(PopupKeysRecorded, ALetterBetweenEscapeAndTheHotkeyReachesTheWindowBelowWithoutTheHotkeysModifiers) {
  for (const int gap : {5, 20, 40, 80}) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("gap " + std::to_string(gap) + " ms, round " + std::to_string(round));
      ASSERT_TRUE(summon_over(*client_, app_, popup_));
      ASSERT_TRUE(client_->forget_said(*x_));
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", std::to_string(gap), "Escape", "x", "ctrl+alt+v"}), 0);
      std::vector<std::string> events = events_until("up x ");
      // Whatever else came meanwhile: Escape's own release may reach the client as the
      // popup goes.
      const std::vector<std::string> rest = events_to_the_next_summons_close();
      ASSERT_FALSE(HasFailure());
      events.insert(events.end(), rest.begin(), rest.end());
      std::erase_if(events, [](const std::string& e) { return e.starts_with("up Escape ") || e.contains(" F12 "); });
      for (const char* pressed : {"down Control_L ", "down Alt_L "}) {
        const auto it = std::ranges::find_if(events, [&](const std::string& e) { return e.starts_with(pressed); });
        if (it != events.end()) events.erase(it);
      }
      EXPECT_EQ(events, (std::vector<std::string>{"down x 0x0", "up x 0x0"}));
    }
  }
}

// Escape, "ab" typed in rollover and the hotkey pressed while "b" is still down, "b" let
// go at once after the hotkey's Ctrl and Alt, before the popup can have the focus: both
// letters are for the window that got the focus back, and reach it, down and up; only
// the hotkey's Ctrl and Alt are the press's own. Typed at once, the letters may be held
// as the popup closes and typed again; typed once the popup has gone, they reach the
// window themselves, and only b's release comes while the keyboard is held for the
// summon. (Let go once the popup has the focus, a key is the popup's, as X gives every
// key to the window with the focus.)
TEST_F(PopupKeysRecorded, ALetterStillDownAtTheHotkeyReachesTheWindowBelow) {
  // The hotkey pressed over "b", and "b" let go right after its Ctrl and Alt.
  const std::vector<std::string> hotkey_over_b{"keydown", "--delay", "0",     "ctrl+alt+v", "keyup", "--delay",
                                               "0",       "ctrl+alt", "keyup", "b",          "keyup", "v"};
  for (const bool popup_gone : {false, true}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(popup_gone ? "typed once the popup has gone" : "typed at once") + ", round " +
                   std::to_string(round));
      ASSERT_TRUE(summon_over(*client_, app_, popup_));
      ASSERT_TRUE(client_->forget_said(*x_));
      std::vector<std::string> keys{"xdotool"};
      if (popup_gone) {
        ASSERT_EQ(keys_at_once({"Escape"}), 0);
        ASSERT_TRUE(popup_hidden());
        ASSERT_EQ(XvfbSession::run({"xdotool", "key", "F11"}), 0);
        ASSERT_FALSE(events_until("up F11 ").empty());
        keys.insert(keys.end(), {"keydown", "a", "keydown", "b", "keyup", "a"});
      } else {
        keys.insert(keys.end(), {"key", "Escape", "sleep", "0.02", "keydown", "a", "sleep", "0.02", "keydown", "b",
                                 "sleep", "0.02", "keyup", "a", "sleep", "0.02"});
      }
      keys.insert(keys.end(), hotkey_over_b.begin(), hotkey_over_b.end());
      ASSERT_EQ(XvfbSession::run(keys), 0);
      std::vector<std::string> events = events_to_the_next_summons_close();
      ASSERT_FALSE(HasFailure());
      std::erase_if(events, [](const std::string& e) { return !e.contains(" a ") && !e.contains(" b "); });
      EXPECT_EQ(events, (std::vector<std::string>{"down a 0x0", "down b 0x0", "up a 0x0", "up b 0x0"}));
    }
  }
}

// The program in the foreground of the terminal it was started from, stopped there with
// Ctrl+Z (the terminal's SIGTSTP to its process group, its web processes too): it lets
// go of its hotkey before it stops, so the hotkey freezes no keyboard and the keys typed
// after it reach the window in front; continued as a shell's `fg` does, it takes the
// hotkey back.
TEST_F(PopupKeys, StoppedFromItsTerminalItHoldsNoKeyAndTakesTheHotkeyBackWhenContinued) {
  stop(app_);
  std::erase(running_, app_);
  int terminal = -1;
  app_ = start_in_terminal({"--hidden"}, terminal);
  ASSERT_GT(app_, 0);
  popup_ = wait_window("popup", app_);
  ASSERT_NE(popup_, 0u);
  ASSERT_TRUE(popup_takes_keys(app_, popup_));
  const auto stopped = [&] {
    const auto stat = process_stat(app_);
    return stat && stat->state == 'T';
  };
  ASSERT_TRUE(client_->activate(*x_));
  ASSERT_EQ(write(terminal, "\x1a", 1), 1);
  ASSERT_TRUE(XInspector::wait_for(stopped, kDeadline)) << "the program did not stop";
  ASSERT_TRUE(client_->forget_said(*x_));
  ASSERT_EQ(keys_at_once({"ctrl+alt+v", "hello"}), 0);
  EXPECT_EQ(typed_into(*client_, 6), (std::vector<std::string>{"ctrl+v", "h", "e", "l", "l", "o"}));
  // The shell's `fg`: the whole group continued.
  ASSERT_EQ(kill(-app_, SIGCONT), 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return !stopped(); }, kDeadline));
  EXPECT_FALSE(x_->viewable(popup_)) << "a key typed while stopped acted once continued";
  ASSERT_TRUE(summon_over(*client_, app_, popup_));
  const auto pasted = pick(*client_, popup_, "one question");
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->ends_with("Ask me your questions one at a time.")) << *pasted;
}

// A library of 12,000 prompts: the summoned popup is still reading it when the keys
// that close it come, and the page holds them until then.
class PopupKeysBigLibrary : public PopupKeys {
 protected:
  void before_start() override {
    store::Library library = store::seed_library();
    for (int i = 0; i < 12000; ++i) {
      store::Snippet s;
      s.id = "many-" + std::to_string(i);
      s.title = "Prompt " + std::to_string(i) + " on topic " + std::to_string(i % 97);
      s.text = "Look at the change below and list what could break, most likely first. Topic " +
               std::to_string(i % 97) + ": keep the answer short and concrete.";
      s.pack = library.front().pack;
      s.group = "Group " + std::to_string(i % 7);
      library.push_back(std::move(s));
    }
    write_library(library);
  }
};

// The hotkey, then at once Escape, or the hotkey again, and a word: the word is for the
// program below and arrives there whole.
TEST_F(PopupKeysBigLibrary, ClosedWhileStillLoadingAWordTypedAtOnceReachesTheProgramBelow) {
  for (int round = 0; round < kRounds; ++round) {
    const char* closing = round % 2 == 0 ? "Escape" : "ctrl+alt+v";
    SCOPED_TRACE("round " + std::to_string(round) + ", closed with " + closing);
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", closing, "hello"}), 0);
    EXPECT_EQ(typed_into(*client_, 5), (std::vector<std::string>{"h", "e", "l", "l", "o"}));
    ASSERT_TRUE(popup_hidden());
  }
}

// The popup's page stopped (its web process): the hotkey still closes the popup within
// the wait for the page's mark, and the keys typed after it reach the program below.
TEST_F(PopupKeys, AStoppedPageIsClosedByTheHotkeyAndTheKeysTypedAfterReachTheProgramBelow) {
  const auto web = web_process_of(app_);
  ASSERT_TRUE(web->held());
  at_teardown_.push_back([web] { web->signal(SIGCONT); });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(summon_over(*client_, app_, popup_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_TRUE(web->signal(SIGSTOP));
    ASSERT_NO_FATAL_FAILURE(expect_the_hotkey_closes_the_stopped_popup());
    ASSERT_TRUE(web->signal(SIGCONT));
  }
  // Continued, the page got the hotkey's Ctrl and Alt, typed in the popup before the
  // press, only once it was hidden: the next summon's first key still reaches the page,
  // and Escape closes it.
  ASSERT_TRUE(summon_over(*client_, app_, popup_));
  ASSERT_EQ(keys_at_once({"Escape"}), 0);
  EXPECT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup_); }, 10s)) << "the first Escape was not heard";
}

// The page's process stopped before the summon: the popup shows without a page that
// answers, and the hotkey still closes it within the wait for the page's mark, the keys
// typed after it reaching the program below.
TEST_F(PopupKeys, SummonedOverAStoppedPageTheHotkeyClosesItAndTheKeysTypedAfterReachTheProgramBelow) {
  const auto web = web_process_of(app_);
  ASSERT_TRUE(web->held());
  at_teardown_.push_back([web] { web->signal(SIGCONT); });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(client_->activate(*x_));
    ASSERT_TRUE(web->signal(SIGSTOP));
    ASSERT_TRUE(summon(app_, popup_));
    ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup_; }, kDeadline));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_NO_FATAL_FAILURE(expect_the_hotkey_closes_the_stopped_popup());
    ASSERT_TRUE(web->signal(SIGCONT));
  }
}

// The page's process killed while the hotkey waits for its mark: the wait ends, the
// popup closes, and the next summon works with the page loaded again.
TEST_F(PopupKeys, APageKilledDuringTheHotkeysWaitEndsItAndThePopupWorksAtTheNextSummon) {
  const auto web = web_process_of(app_);
  ASSERT_TRUE(web->held());
  ASSERT_TRUE(summon_over(*client_, app_, popup_));
  ASSERT_TRUE(web->signal(SIGSTOP));
  ASSERT_EQ(keys_at_once({"ctrl+alt+v"}), 0);
  ASSERT_TRUE(web->signal(SIGKILL));
  ASSERT_TRUE(popup_hidden());
  ASSERT_TRUE(summon_over(*client_, app_, popup_));
  const auto pasted = pick(*client_, popup_, "one question");
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->ends_with("Ask me your questions one at a time.")) << *pasted;
}

// The page's process killed during a summon, from the hotkey's press to a few hundred
// milliseconds after it, then a query and Enter: typed for the popup, the keys wait for
// its page to be back and reach it there, those the dead page had taken too, so the
// query is the one typed and only its paste reaches the program below (an Enter there
// would run a command in a terminal).
TEST_F(PopupKeys, APageKilledDuringASummonGetsTheKeysTypedOnceItIsBack) {
  constexpr std::chrono::milliseconds kKilledAfter[] = {0ms, 100ms, 200ms, 300ms};
  for (int round = 0; round < 8; ++round) {
    const auto after = kKilledAfter[round % 4];
    SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(after.count()) + " ms after");
    const Query& q = kQueries[round % 2];
    const auto web = web_process_of(app_);
    ASSERT_TRUE(web->held());
    ASSERT_TRUE(client_->activate(*x_));
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_EQ(keys_at_once({"ctrl+alt+v"}), 0);
    // The moment of the kill is what the round is about: no event marks it.
    std::this_thread::sleep_until(pressed + after);
    ASSERT_TRUE(web->signal(SIGKILL));
    ASSERT_EQ(keys_at_once({q.typed, "Return"}), 0);
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(q));
    ASSERT_TRUE(popup_hidden());
  }
}

// Copied, then the hotkey and at once Ctrl+N and Enter: the new prompt is the text
// just copied, title and body, not the last summon's clipboard.
TEST_F(PopupKeys, CopyThenTheHotkeyCtrlNAndEnterSaveTheTextJustCopied) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string copied = "Spring note " + std::to_string(round);
    ASSERT_TRUE(client_->activate(*x_));
    clipboard_from_xclip(copied);
    ASSERT_EQ(keys_at_once({"ctrl+alt+v", "ctrl+n", "Return"}), 0);
    const bool saved = XInspector::wait_for(
        [&] {
          auto library = library_on_disk();
          return library && std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == copied; });
        },
        30s);
    ASSERT_TRUE(saved) << "no prompt titled \"" << copied << "\" was saved";
    const auto library = library_on_disk();
    const auto prompt = std::ranges::find_if(*library, [&](const store::Snippet& s) { return s.title == copied; });
    EXPECT_EQ(prompt->text, copied);
    // The popup stays up with its notice until Escape.
    ASSERT_TRUE(x_->viewable(popup_));
    ASSERT_EQ(keys_at_once({"Escape"}), 0);
    ASSERT_TRUE(popup_hidden());
  }
  // Nothing typed reached the other program.
  ASSERT_TRUE(client_->activate(*x_));
  clipboard_from_xclip("end");
  ASSERT_EQ(keys_at_once({"ctrl+v"}), 0);
  const Arrival arrival = next_paste(*client_);
  EXPECT_EQ(arrival.strays, std::vector<std::string>{});
}

// Beside a library with an auto-enter prompt.
class PopupPicks : public PopupKeys {
 protected:
  void before_start() override { write_library(with_auto_enter_prompt("Quokka reset", "/clear")); }

  // What the client had after a pick, in order, up to the three letters typed after it:
  // "TEXT" for the paste (its field kept in field_), "ENTER", and each key by name.
  std::vector<std::string> order_after_pick(std::string& said) {
    std::vector<std::string> order;
    std::size_t letters = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (letters < 3) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      auto line = client_->output().read_line(left);
      if (!line) break;
      said += *line + "; ";
      if (line->starts_with("TEXT ")) {
        order.emplace_back("TEXT");
        field_ = from_hex(line->substr(5));
      } else if (*line == "ENTER") {
        order.emplace_back("ENTER");
      } else if (line->starts_with("KEY ") && *line != "KEY ctrl+v" && *line != "KEY Return") {
        order.push_back(line->substr(4));
        ++letters;
      }
    }
    return order;
  }

  // After "one question" was picked and the hotkey pressed during its paste: the prompt
  // reached the client alone, then the popup came up over it; it is closed again.
  void expect_the_paste_then_the_popup() {
    ASSERT_NO_FATAL_FAILURE(expect_only_the_paste(kQueries[0]));
    ASSERT_TRUE(XInspector::wait_for([&] { return x_->viewable(popup_) && x_->active_window() == popup_; }, kDeadline))
        << "the hotkey did not summon the popup after the paste";
    ASSERT_EQ(keys_at_once({"Escape"}), 0);
    ASSERT_TRUE(popup_hidden());
  }
};

// A pick closes the popup as Escape does: the keys typed after it are for the program
// below, and arrive there after the paste's own keys, once it has the text: at once,
// while the pick's row still shows, while the popup hides, while the paste waits for the
// focus, and after the paste; for a plain prompt, for an auto-enter prompt (after its
// Enter), and for a fill-in form's Enter.
TEST_F(PopupPicks, KeysTypedAfterAPickArriveAfterTheText) {
  struct Pick {
    const char* what;
    const char* query;
    const char* fill;  // typed into the form the query's prompt opens, or none
    const char* pasted;
    std::vector<std::string> order;
  };
  const Pick picks[] = {
      {"a plain prompt", "one question", nullptr, "Ask me your questions one at a time.", {"TEXT", "x", "y", "z"}},
      {"an auto-enter prompt", "quokka", nullptr, "/clear", {"TEXT", "ENTER", "x", "y", "z"}},
      {"a fill-in form", "curate", "write tests",
       "Give me a prompt that asks you to write tests, written for this project and its standards.",
       {"TEXT", "x", "y", "z"}},
  };
  for (const Pick& p : picks) {
    for (const int after : {0, 20, 50, 150, 300}) {
      SCOPED_TRACE(std::string(p.what) + ", xyz typed " + std::to_string(after) + " ms after the pick");
      ASSERT_TRUE(summon_over(*client_, app_, popup_));
      ASSERT_TRUE(client_->forget_said(*x_));
      ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", p.query}), 0);
      if (p.fill) {
        ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
        ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", p.fill}), 0);
      }
      std::vector<std::string> keys{"xdotool", "key", "--delay", "0", "Return"};
      if (after > 0) {
        const std::vector<std::string> pause{"sleep", std::to_string(after / 1000.0), "key", "--delay", "0"};
        keys.insert(keys.end(), pause.begin(), pause.end());
      }
      keys.insert(keys.end(), {"x", "y", "z"});
      const std::string before = field_;
      ASSERT_EQ(XvfbSession::run(keys), 0);
      std::string said;
      EXPECT_EQ(order_after_pick(said), p.order) << "the client said: " << said;
      ASSERT_TRUE(field_.starts_with(before)) << field_;
      EXPECT_EQ(field_.substr(before.size()), p.pasted);
      ASSERT_TRUE(popup_hidden());
    }
  }
}

// The hotkey pressed just after a pick's Enter (while its row still shows, or while
// the paste waits for the focus) waits for the paste, then summons the popup, and the
// query typed at once after it goes to the popup, never to the program below.
TEST_F(PopupPicks, TheHotkeyPressedDuringAPasteSummonsThePopupAfterIt) {
  for (const int after : {50, 150}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("the hotkey " + std::to_string(after) + " ms after Enter, round " + std::to_string(round));
      ASSERT_TRUE(summon_over(*client_, app_, popup_));
      ASSERT_TRUE(client_->forget_said(*x_));
      ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "one question"}), 0);
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", "0", "Return", "sleep", std::to_string(after / 1000.0),
                                  "key", "--delay", "0", "ctrl+alt+v", "q", "q"}),
                0);
      ASSERT_NO_FATAL_FAILURE(expect_the_paste_then_the_popup());
      ASSERT_TRUE(client_->activate(*x_));
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "F12"}), 0);
      EXPECT_EQ(typed_into(*client_, 1), std::vector<std::string>{"F12"}) << "the query reached the program below";
    }
  }
}

// The hotkey's Ctrl and Alt pressed just after a pick's Enter and held while the paste
// types its keys, then V: the paste's Ctrl+V must not carry them (it would be the hotkey
// itself, or Ctrl+Alt+Shift+V in a terminal, ESC and 0x16 there). The paste arrives as
// it is, and the hotkey summons the popup after it.
TEST_F(PopupPicks, TheHotkeysModifiersHeldDuringAPasteAreNotOnItsKeys) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(summon_over(*client_, app_, popup_));
    ASSERT_TRUE(client_->forget_said(*x_));
    ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "one question"}), 0);
    // Held well past the moment the paste's keys go out (160 ms after the pick).
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", "0", "Return", "keydown", "ctrl", "keydown", "alt",
                                "sleep", "0.6", "key", "v", "keyup", "alt", "keyup", "ctrl"}),
              0);
    ASSERT_NO_FATAL_FAILURE(expect_the_paste_then_the_popup());
  }
}

}  // namespace
}  // namespace vellumo::testing
