#include "shell/key_record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vellumo::shell {
namespace {

using namespace std::chrono_literals;

// Key codes as an X server numbers them.
constexpr std::uint32_t kA = 38, kB = 56, kShift = 50, kReturn = 36;

CaughtKey down(std::uint32_t code, std::uint32_t time) { return {true, code, 0, time}; }
CaughtKey up(std::uint32_t code, std::uint32_t time) { return {false, code, 0, time}; }

const auto t0 = KeyRecord::TimePoint{} + 1h;

// The page's process ends in the middle of a query: the keys typed before go on to the
// page and are recorded, those typed after are held, and once the page is back all of
// them go to it, in the order typed; handed over, they reach the window again and are
// recorded as it takes them, held no longer.
TEST(KeyRecord, APageBackGetsEveryKeySinceTheShowHeldOnesAfterTheOthers) {
  KeyRecord record;
  record.shown();
  const std::vector<CaughtKey> before{down(kShift, 1), down(kA, 2), up(kA, 3), up(kShift, 4)};
  const std::vector<CaughtKey> after{down(kB, 5), up(kB, 6), down(kReturn, 7), up(kReturn, 8)};
  for (const CaughtKey& k : before) EXPECT_FALSE(record.key(k)) << "the page is up: the key goes on";
  record.page_ended(t0);
  ASSERT_TRUE(record.holding());
  EXPECT_EQ(record.back_by(), t0 + KeyRecord::kBackLimit);
  for (const CaughtKey& k : after) EXPECT_TRUE(record.key(k)) << "the page is down: the key is held";

  std::vector<CaughtKey> all = before;
  all.insert(all.end(), after.begin(), after.end());
  EXPECT_EQ(record.page_back(), all);
  EXPECT_FALSE(record.holding());
  EXPECT_TRUE(record.page_back().empty()) << "a second load hands nothing twice";
  for (const CaughtKey& k : all) EXPECT_FALSE(record.key(k));
  // The page ends again: what it was handed is recorded anew.
  record.page_ended(t0 + 1s);
  EXPECT_EQ(record.page_back(), all);
}

// A page past kBackLimit that is still loading or working is waited for, a look at a
// time, and given up only at kWorkingBackLimit; one no longer held is not waited for.
TEST(KeyRecord, APageFoundWorkingIsWaitedForUpToTheWorkingLimit) {
  KeyRecord record;
  record.shown();
  record.page_ended(t0);
  const auto late = t0 + KeyRecord::kBackLimit;
  ASSERT_TRUE(record.page_working(late));
  EXPECT_EQ(record.back_by(), late + KeyCatch::kWorkingLook);
  const auto last = t0 + KeyRecord::kWorkingBackLimit;
  ASSERT_TRUE(record.page_working(last - 1ms));
  EXPECT_EQ(record.back_by(), last) << "no look past the working limit";
  EXPECT_FALSE(record.page_working(last));
  EXPECT_TRUE(record.holding()) << "the caller gives up";
  record.give_up();
  EXPECT_FALSE(record.page_working(late));
}

// What a page gets back depends on what came between the show and its end: a command
// that changes something (the keys before it did their work), the page's leave or the
// window's hide (the keys after are for the window below), a record grown past its
// bound (only the keys held then stand for what the page will hold).
TEST(KeyRecord, WhatThePageGetsBackAfterACommandALeaveAHideOrAnOverflow) {
  struct Case {
    const char* what;
    std::function<void(KeyRecord&)> between;
    bool held;  // the keys after the page's end are held
    std::vector<CaughtKey> handed;
  };
  const CaughtKey a = down(kA, 1), b = down(kB, 2), ret = down(kReturn, 3);
  const auto overflow = [&](KeyRecord& r) {
    for (std::size_t i = 0; i < KeyRecord::kMostKeys; ++i) r.key(down(kA, 100));
  };
  const Case cases[] = {
      {"nothing", [](KeyRecord&) {}, true, {a, b, ret}},
      {"a command that changes something", [](KeyRecord& r) { r.page_acted(); }, true, {b, ret}},
      {"a leave or a hide", [](KeyRecord& r) { r.ended(); }, false, {}},
      {"a leave, then a new show", [](KeyRecord& r) { r.ended(), r.shown(); }, true, {b, ret}},
      {"an overflow", overflow, true, {ret}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRecord record;
    record.shown();
    record.key(a);
    c.between(record);
    record.key(b);
    record.page_ended(t0);
    EXPECT_EQ(record.key(ret), c.held);
    EXPECT_EQ(record.page_back(), c.handed);
  }
  // The popup's reads start nothing again; every other command does.
  for (const char* read : {"get_snippets", "get_config", "get_clipboard_text"})
    EXPECT_FALSE(KeyRecord::changes_something(read)) << read;
  for (const char* change : {"paste_snippet", "hide_popup", "add_snippet", "set_keep_open", "a_new_command"})
    EXPECT_TRUE(KeyRecord::changes_something(change)) << change;
}

// A page not back in time: the keys recorded go nowhere, and nothing is held after.
TEST(KeyRecord, APageGivenUpDropsItsKeysAndHoldsNoMore) {
  KeyRecord record;
  record.shown();
  record.key(down(kA, 1));
  record.page_ended(t0);
  record.key(up(kA, 2));
  EXPECT_EQ(record.give_up(), 2u);
  EXPECT_FALSE(record.holding());
  EXPECT_FALSE(record.key(down(kB, 3)));
  EXPECT_TRUE(record.page_back().empty()) << "a page back after it was given up gets nothing";
}

}  // namespace
}  // namespace vellumo::shell
