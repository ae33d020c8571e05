/*
 * Checks which events the emit functions hand to the page, under what name, with what payload and
 * to which window. Each test builds a simulated app, opens the windows it needs, emits, and then
 * compares the simulated shell's record through `sent`. The record is compared as a whole list, so
 * an extra, missing or reordered event fails the test.
 */
#include "events/events.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "store/library_store.hpp"
#include "store/notices.hpp"
#include "support/sim_app.hpp"

namespace vellumo::events {
namespace {

using vellumo::testing::SimApp;

struct Sent {
  std::optional<std::string> target;
  std::string event;
  std::string payload;  // compact JSON
  bool operator==(const Sent&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Sent`.
// An event without a target prints as `*`.
void PrintTo(const Sent& s, std::ostream* os) { *os << s.target.value_or("*") << " " << s.event << " " << s.payload; }

// Payloads are compared as text, so the order of an object's keys counts: `notes` must come before
// `version`.
std::vector<Sent> sent(const SimApp& sim) {
  std::vector<Sent> out;
  for (const auto& e : sim.shell.emitted())
    out.push_back({e.target, e.event, json::write(e.payload, json::Style::compact)});
  return out;
}

TEST(Events, NamesPayloadsAndReceivers) {
  SimApp sim;
  sim.build_popup();
  const store::UpdateInfo update{"0.3.0", "Faster search"};
  // This call emits too: it accounts for the `notice` entry that opens the expected list.
  store::push_notice(sim.app, "hotkey-layout", "Ctrl+Alt+V types a character");
  EXPECT_TRUE(emit_edit_prompt(sim.app, "p\"1"));
  EXPECT_TRUE(emit_update_offer(sim.app, update));
  EXPECT_TRUE(emit_update_available(sim.app, update));
  EXPECT_TRUE(emit_first_popup(sim.app));
  EXPECT_TRUE(emit_popup_shown(sim.app, true));
  EXPECT_TRUE(emit_quit_requested(sim.app, 3));
  EXPECT_TRUE(emit_paste_failed(sim.app, "Couldn't paste into that window."));
  EXPECT_EQ(sent(sim), (std::vector<Sent>{
                           {std::nullopt, "notice", R"({"kind":"hotkey-layout","message":"Ctrl+Alt+V types a character"})"},
                           {std::nullopt, "edit-prompt", R"("p\"1")"},
                           {std::nullopt, "update-offer", R"({"notes":"Faster search","version":"0.3.0"})"},
                           {std::nullopt, "update-available", R"({"notes":"Faster search","version":"0.3.0"})"},
                           {std::nullopt, "first-popup", "null"},
                           {std::nullopt, "popup-shown", R"({"unchanged":true})"},
                           {std::nullopt, "quit-requested", "3"},
                           {"popup", "paste-failed", R"({"message":"Couldn't paste into that window."})"},
                       }));
}

TEST(Events, SnippetsChangedOnlyWhileAManagerWindowExists) {
  SimApp sim;
  emit_snippets_changed(sim.app);
  EXPECT_TRUE(sent(sim).empty()) << "no manager window";

  sim.build_manager();
  // Two saves and one emit give a single event with payload 2, so the number is the library's
  // revision, not a count of events.
  ASSERT_TRUE(store::save_library(sim.app, {}));
  ASSERT_TRUE(store::save_library(sim.app, {}));
  emit_snippets_changed(sim.app);
  EXPECT_EQ(sent(sim), (std::vector<Sent>{{std::nullopt, "snippets-changed", "2"}})) << "the revision after the saves";

  sim.shell.fail("emit", "snippets-changed", "no page");
  emit_snippets_changed(sim.app);  // dropped without a word
}

TEST(Events, FailuresReachTheCallersThatAskForThem) {
  SimApp sim;
  EXPECT_FALSE(emit_paste_failed(sim.app, "x")) << "no popup window";
  // Makes the simulated shell refuse this one event; its error text must come back to the caller
  // unchanged.
  sim.shell.fail("emit", "quit-requested", "the page is gone");
  EXPECT_EQ(emit_quit_requested(sim.app, 1), std::unexpected(std::string("the page is gone")));
}

}  // namespace
}  // namespace vellumo::events
