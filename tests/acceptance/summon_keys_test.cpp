// Keys typed as fast as a person who knows the program types them, from xdotool with
// no pause: right after the hotkey, before the window manager has handed the popup
// the focus, and Shift+Tab in the popup. Each test runs its road 20 times; on a
// machine busy with other builds the popup takes its time, and no key may go astray
// meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acceptance/program.hpp"

namespace vellumo::testing {
namespace {

constexpr int kRounds = 20;
const std::string kQuery = "one question";
const std::string kPrompt = "Ask me your questions one at a time.";

// The keys the client reported (its KEY lines, "ctrl+v" for the paste) up to and with
// the next paste, and the field's text after that paste; empty text when no paste
// came within `within`.
struct Arrival {
  std::vector<std::string> keys;
  std::string field;
};
Arrival until_paste(TextClient& client, std::chrono::milliseconds within) {
  Arrival arrival;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (auto line = client.output().read_line(Millis(remaining_ms(deadline)))) {
    if (line->starts_with("KEY ")) arrival.keys.push_back(line->substr(4));
    if (line->starts_with("TEXT ")) {
      arrival.field = from_hex(line->substr(5));
      break;
    }
  }
  return arrival;
}

class SummonKeys : public Program {
 protected:
  // Types `keys` and then the query and Enter over the client in front, with no pause
  // between keys (xdotool's "type" takes the rest of its command, so Enter is the next
  // command), kRounds times; each round must paste the queried prompt and nothing else
  // may reach the client. `summoned_first`: the popup is summoned and focused before.
  void rounds(const std::string& keys, bool summoned_first) {
    TextClient client;
    ASSERT_NE(client.window(), 0u);
    pid_t app = -1;
    const Window popup = start_hidden_until_ready(client, app);
    ASSERT_NE(popup, 0u) << "the popup never took keys";
    std::string field;
    for (int round = 1; round <= kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }, kDeadline));
      if (summoned_first) {
        ASSERT_TRUE(summon_over(client, app, popup));
      } else {
        ASSERT_TRUE(client.activate(*x_));
      }
      // What the set-up's own keys left in the client's output is no part of the round.
      while (client.output().read_line(Millis(0))) {
      }
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", "0", keys, "type", "--delay", "0", kQuery}), 0);
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--delay", "0", "Return"}), 0);
      const Arrival arrival = until_paste(client, std::chrono::seconds(45));
      ASSERT_FALSE(arrival.field.empty()) << "no paste came";
      EXPECT_EQ(arrival.keys, std::vector<std::string>{"ctrl+v"}) << "keys other than the paste reached the client";
      ASSERT_TRUE(arrival.field.starts_with(field)) << arrival.field;
      EXPECT_EQ(arrival.field.substr(field.size()), kPrompt);
      field = arrival.field;
    }
  }
};

// The hotkey and at once a query and Enter: the popup comes up, takes every key typed
// after the press and pastes the prompt queried; none of those keys lands in the
// window the popup was summoned over.
TEST_F(SummonKeys, KeysTypedAtOnceAfterTheHotkeyGoToThePopupAndNoneToTheWindowBelow) {
  rounds("ctrl+alt+v", false);
}

// Shift+Tab in the popup leaves the keyboard focus with its page: a query typed
// after it finds the prompt and Enter pastes it.
TEST_F(SummonKeys, ShiftTabKeepsThePopupsFocusAndAQueryAfterItPastes) {
  rounds("shift+Tab", true);
}

}  // namespace
}  // namespace vellumo::testing
