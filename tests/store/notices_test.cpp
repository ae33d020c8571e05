/*
 * Checks the queue of notices kept in the shared state and the JSON texts built for replies.
 * push_notice queues a notice, logs it as a warning and emits an event; take_notices returns the
 * queue in order and empties it. The queue does not depend on the event getting through. The JSON
 * is compared as text, so key order and spacing count.
 */
#include "store/notices.hpp"

#include "store/replies.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

class NoticesTest : public StoreTest {};

TEST_F(NoticesTest, QueuedLoggedAndAnnouncedInThatOrder) {
  // The event handler looks at the queue: the notice is already there when a page
  // hears of it.
  std::size_t queued_when_heard = 0;
  // This emitter records the events itself, for the checks further down.
  app.set_emitter([&](std::string_view name, std::string_view payload) {
    events.push_back({std::string(name), std::string(payload)});
    queued_when_heard = state.notices.with([](auto& q) { return q.size(); });
  });
  push_notice(app, "hotkey-failed", "first");
  push_notice(app, "hotkey-failed", "second");
  // The handler ran inside the second push_notice and already counted both entries. Announcing
  // before queueing would have given 1.
  EXPECT_EQ(queued_when_heard, 2u);
  EXPECT_EQ(events, (std::vector<Event>{{"notice", R"({"kind":"hotkey-failed","message":"first"})"},
                                        {"notice", R"({"kind":"hotkey-failed","message":"second"})"}}));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].level, platform::log::Level::Warn);
  EXPECT_EQ(logs[0].target, "vellumo_lib::store");
  EXPECT_EQ(logs[0].text, "hotkey-failed: first");

  EXPECT_EQ(take_notices(app), (std::vector<state::Notice>{{"hotkey-failed", "first"}, {"hotkey-failed", "second"}}));
  EXPECT_TRUE(take_notices(app).empty());
}

TEST_F(NoticesTest, RaisedBeforeAnyPageListensAndWhenEmitFailsTheyStayQueued) {
  // This handle has no emitter but shares the state, so its notice lands in the same queue that
  // app reads below.
  state::AppHandle silent(state, root.path(), clock);
  push_notice(silent, "pack-file-failed", "a");
  // The exception has to be caught inside push_notice; if it escaped, the test would end before
  // the queue is checked.
  app.set_emitter([](std::string_view, std::string_view) { throw std::runtime_error("no page"); });
  push_notice(app, "pack-file-failed", "b");
  EXPECT_EQ(take_notices(app), (std::vector<state::Notice>{{"pack-file-failed", "a"}, {"pack-file-failed", "b"}}));
}

TEST_F(NoticesTest, CanBeRaisedUnderTheStoreLock) {
  // The lock is held through both calls below, so neither may wait for it.
  std::lock_guard lock(state.store_lock);
  push_notice(app, "hotkey-layout", "x");
  EXPECT_EQ(take_notices(app).size(), 1u);
}

TEST(ReplyForms, CompactJsonByteForByte) {
  EXPECT_EQ(notice_json({"config-recovered", "x"}), R"({"kind":"config-recovered","message":"x"})");
  // The message holds quotes, one backslash and a line break. In the raw literal the last two
  // appear as an escaped backslash followed by an escaped n.
  EXPECT_EQ(notice_json({"k", "say \"hi\"\\\nnext"}), R"({"kind":"k","message":"say \"hi\"\\\nnext"})");
  EXPECT_EQ(notice_list_json({}), "[]");
  EXPECT_EQ(notice_list_json({{"a", "1"}, {"b", "2"}}), R"([{"kind":"a","message":"1"},{"kind":"b","message":"2"}])");

  EXPECT_EQ(library_reply_json({{}, 0}), R"({"snippets":[],"revision":0})");
  Snippet s;
  s.id = "a";
  s.title = "T";
  s.text = "x";
  s.auto_enter = true;
  // Fields that were not set are still written out with their empty values.
  EXPECT_EQ(library_reply_json({{s}, 3}),
            R"({"snippets":[{"id":"a","title":"T","text":"x","tags":[],"pack":"","group":"","configValues":{},)"
            R"("uses":0,"pinned":false,"pinnedAt":0,"autoEnter":true}],"revision":3})");

  EXPECT_EQ(save_error_json(SaveError::stale(7)), R"({"kind":"stale","revision":7})");
  // The j delimiter is needed because the text itself contains a parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(save_error_json(SaveError::failed("No space left on device (os error 28)")),
            R"j({"kind":"failed","message":"No space left on device (os error 28)"})j");

  EXPECT_EQ(update_info_json({"0.2.33", ""}), R"({"version":"0.2.33","notes":""})");
  // A missing update is written as null; the key is not left out.
  EXPECT_EQ(update_state_json({true, std::nullopt}), R"({"autoCheck":true,"available":null})");
  EXPECT_EQ(update_state_json({false, UpdateInfo{"1.0.0", "Fixes"}}),
            R"({"autoCheck":false,"available":{"version":"1.0.0","notes":"Fixes"}})");
}

}  // namespace
}  // namespace vellumo::store::testing
