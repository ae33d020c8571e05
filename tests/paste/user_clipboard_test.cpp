/*
 * Checks which text counts as the user's own after the program has pasted over the clipboard.
 * paste_over puts a text on the simulated clipboard and stores a snapshot of that paste in the
 * application state. user_clipboard_text then answers either from the snapshot or from the
 * clipboard itself, and has_snapshot shows whether the call kept or dropped it.
 */
#include "paste/user_clipboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/sim_app.hpp"

namespace vellumo::paste {
namespace {

using vellumo::testing::SimApp;

const std::string kHistory(platform::kHistoryFormat);

// The program's last paste wrote `written` over the user's `previous`.
void paste_over(SimApp& sim, std::optional<std::string> previous, std::string written,
                platform::ClipboardPrivacy privacy) {
  sim.desk.clipboard().external_copy(written);
  // Read only after the copy, so that the snapshot carries the sequence number of the pasted text;
  // an earlier number would make the paste look like somebody else's copy.
  const std::uint32_t sequence = sim.desk.clipboard().sequence_number();
  sim.state.clipboard_snapshot.with([&](std::optional<state::ClipboardSnapshot>& s) {
    s = state::ClipboardSnapshot{std::move(written), std::move(previous), sequence, privacy};
  });
}

bool has_snapshot(SimApp& sim) {
  return sim.state.clipboard_snapshot.with([](std::optional<state::ClipboardSnapshot>& s) { return s.has_value(); });
}

TEST(UserClipboardText, LooksPastTheProgramsOwnPasteWhileTheClipboardHoldsIt) {
  SimApp sim;
  const platform::ClipboardPrivacy private_text{.exclude_history = true};
  paste_over(sim, "user text", "expanded prompt", private_text);
  EXPECT_EQ(user_clipboard_text(sim.app), (UserClipboard{"user text", private_text}));
  EXPECT_EQ(user_clipboard_text(sim.app), (UserClipboard{"user text", private_text})) << "kept for the next paste";
  EXPECT_TRUE(has_snapshot(sim));
}

TEST(UserClipboardText, AnyNewCopyIsTheUsersAndDropsTheSnapshot) {
  struct Case {
    const char* name;
    void (*change)(platform::sim::SimClipboard&);
    UserClipboard expected;
  };
  // The first row shows that equal text is not enough: copying it again moves the sequence number
  // on. With the number at 0 nothing ties the clipboard to the paste, so the pasted text itself is
  // returned as the user's.
  const Case cases[] = {
      {"the same text copied again", [](auto& cb) { cb.external_copy("expanded prompt"); }, {"expanded prompt", {}}},
      {"another text, marked", [](auto& cb) { cb.external_copy("secret", {{kHistory, {0, 0, 0, 0}}}); },
       {"secret", {.exclude_history = true}}},
      {"no text at all", [](auto& cb) { cb.external_copy(std::nullopt); }, {std::nullopt, {}}},
      {"sequence number unavailable", [](auto& cb) { cb.set_sequence(0); }, {"expanded prompt", {}}},
  };
  for (const auto& c : cases) {
    SimApp sim;
    paste_over(sim, "user text", "expanded prompt", {});
    c.change(sim.desk.clipboard());
    EXPECT_EQ(user_clipboard_text(sim.app), c.expected) << c.name;
    EXPECT_FALSE(has_snapshot(sim)) << c.name;
  }
}

}  // namespace
}  // namespace vellumo::paste
