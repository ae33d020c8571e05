#include "shell/key_catch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vellumo::shell {
namespace {

using namespace std::chrono_literals;

// Key codes as an X server numbers them.
constexpr std::uint32_t kCtrl = 37, kAlt = 64, kA = 38, kB = 56, kTab = 23, kShift = 50, kReturn = 36;

CaughtKey down(std::uint32_t code, std::uint32_t time) { return {true, code, 0, time}; }
CaughtKey up(std::uint32_t code, std::uint32_t time) { return {false, code, 0, time}; }

// What reaches the window after the catch, for what the grab took after the press:
// every key in the order typed, but no release of a key that went down before the
// press (the hotkey's own Ctrl and Alt, let go as the user starts typing).
TEST(KeyCatch, HandsOverTheCaughtKeysInOrderWithoutReleasesOfKeysDownBeforeThePress) {
  struct Case {
    const char* what;
    std::vector<CaughtKey> caught;
    std::vector<CaughtKey> handed;
  };
  const Case cases[] = {
      {"nothing typed", {}, {}},
      {"the hotkey's modifiers let go, then a query",
       {up(kAlt, 1), up(kCtrl, 2), down(kA, 3), up(kA, 4), down(kB, 5), up(kB, 6)},
       {down(kA, 3), up(kA, 4), down(kB, 5), up(kB, 6)}},
      {"typed while the modifiers are still down, overlapping keys",
       {down(kA, 1), up(kCtrl, 2), down(kB, 3), up(kA, 4), up(kAlt, 5), up(kB, 6), down(kReturn, 7)},
       {down(kA, 1), down(kB, 3), up(kA, 4), up(kB, 6), down(kReturn, 7)}},
      {"Shift+Tab and a repeating key",
       {down(kShift, 1), down(kTab, 2), up(kTab, 3), up(kShift, 4), down(kA, 5), down(kA, 6), down(kA, 7), up(kA, 8)},
       {down(kShift, 1), down(kTab, 2), up(kTab, 3), up(kShift, 4), down(kA, 5), down(kA, 6), down(kA, 7), up(kA, 8)}},
  };
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyCatch keys;
    ASSERT_TRUE(keys.begin(t0));
    for (const CaughtKey& k : c.caught) EXPECT_TRUE(keys.keep(k));
    EXPECT_EQ(keys.hand_over(), c.handed);
    EXPECT_FALSE(keys.catching());
    EXPECT_FALSE(keys.keep(down(kA, 99))) << "a key after the hand-over is the window's own";
    EXPECT_TRUE(keys.hand_over().empty());
  }
}

// A release whose key went down before the press is told apart from one the catch saw
// go down, whether that press is still caught or was handed over already.
TEST(KeyCatch, TellsTheReleaseOfAKeyDownBeforeThePress) {
  struct Case {
    const char* what;
    std::vector<CaughtKey> caught;
    bool hand_over;
    CaughtKey release;
    bool earlier;
  };
  const Case cases[] = {
      {"nothing caught before it", {}, false, up(kB, 5), true},
      {"other keys caught", {down(kA, 1), up(kA, 2)}, false, up(kB, 5), true},
      {"its press caught", {down(kB, 1)}, false, up(kB, 5), false},
      {"its press handed over", {down(kB, 1)}, true, up(kB, 5), false},
      {"a press is no release", {}, false, down(kB, 5), false},
  };
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyCatch keys;
    EXPECT_FALSE(keys.releases_earlier_press(c.release)) << "nothing is caught yet";
    ASSERT_TRUE(keys.begin(t0));
    for (const CaughtKey& k : c.caught) keys.keep(k);
    if (c.hand_over) {
      keys.keep_press();
      keys.hand_over();
    }
    EXPECT_EQ(keys.releases_earlier_press(c.release), c.earlier);
  }
}

// The catch's bounds on a virtual clock: it ends at the limit counted from the press
// that began it, a second press while catching neither restarts it nor moves the
// limit, and a catch that ends gives back its keys and keeps none for the next summon.
TEST(KeyCatch, EndsAtItsLimitFromTheFirstPressAndAHideDropsItsKeys) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  KeyCatch keys;
  EXPECT_FALSE(keys.keep(down(kA, 1))) << "no press, no catch";
  EXPECT_FALSE(keys.expired(t0 + 1h));

  ASSERT_TRUE(keys.begin(t0));
  EXPECT_TRUE(keys.keep(down(kA, 2)));
  EXPECT_FALSE(keys.begin(t0 + 1s)) << "a second press while catching";
  EXPECT_EQ(keys.deadline(), t0 + KeyCatch::kLimit);
  EXPECT_FALSE(keys.expired(t0 + KeyCatch::kLimit - 1ms));
  EXPECT_TRUE(keys.expired(t0 + KeyCatch::kLimit));
  EXPECT_EQ(keys.end(), std::vector<CaughtKey>{down(kA, 2)});
  EXPECT_FALSE(keys.catching());
  EXPECT_FALSE(keys.expired(t0 + 1h));

  // Hidden before it took the focus: the next summon starts empty.
  ASSERT_TRUE(keys.begin(t0 + 10s));
  EXPECT_TRUE(keys.keep(down(kA, 3)));
  EXPECT_TRUE(keys.keep(up(kA, 4)));
  EXPECT_EQ(keys.end(), (std::vector<CaughtKey>{down(kA, 3), up(kA, 4)}));
  ASSERT_TRUE(keys.begin(t0 + 20s));
  EXPECT_EQ(keys.deadline(), t0 + 20s + KeyCatch::kLimit);
  EXPECT_TRUE(keys.keep(down(kB, 5)));
  EXPECT_EQ(keys.hand_over(), std::vector<CaughtKey>{down(kB, 5)});
}

// A press over the showing window waits for the page's mark: a hide meanwhile (the
// page's Escape, typed before the press) keeps the catch for the summon the press then
// makes; once the mark is reached a hide ends it as any other, and the limit counts
// again from there.
TEST(KeyCatch, APressBehindThePageWaitsForItsMarkAndOutlastsThePagesHide) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  KeyCatch keys;
  EXPECT_FALSE(keys.reach_mark(1, t0)) << "no press waits";

  EXPECT_FALSE(keys.wait_behind_page(t0)) << "no catch";
  ASSERT_TRUE(keys.begin(t0));
  EXPECT_TRUE(keys.keep(down(kA, 1))) << "caught before the press was known to hide the window";
  ASSERT_TRUE(keys.wait_behind_page(t0));
  const std::uint32_t mark = keys.mark_sent(t0);
  EXPECT_TRUE(keys.awaiting_mark());
  EXPECT_FALSE(keys.begin(t0 + 1ms)) << "a summoning press while the first waits";
  EXPECT_FALSE(keys.wait_behind_page(t0 + 1ms));
  EXPECT_TRUE(keys.hand_over().empty()) << "the keys wait behind the press";
  EXPECT_TRUE(keys.outlasts_hide()) << "the page's own hide, before the press acted";
  EXPECT_EQ(keys.deadline(), t0 + KeyCatch::kMarkLimit) << "the page has its keys to take first";
  EXPECT_TRUE(keys.reach_mark(mark, t0 + 1s));
  EXPECT_FALSE(keys.reach_mark(mark, t0 + 1s)) << "the press goes on once";
  EXPECT_EQ(keys.deadline(), t0 + 1s + KeyCatch::kLimit) << "the summon it may make has its own time";
  EXPECT_TRUE(keys.catching());
  EXPECT_FALSE(keys.outlasts_hide()) << "a hide by the press itself ends the catch";
  EXPECT_TRUE(keys.keep(down(kB, 2)));
  EXPECT_EQ(keys.hand_over(), (std::vector<CaughtKey>{down(kA, 1), down(kB, 2)}));

  // The page never reached its mark: the limit ends the wait with the catch.
  ASSERT_TRUE(keys.begin(t0 + 10s));
  ASSERT_TRUE(keys.wait_behind_page(t0 + 10s));
  EXPECT_FALSE(keys.expired(t0 + 10s + KeyCatch::kMarkLimit - 1ms));
  EXPECT_TRUE(keys.expired(t0 + 10s + KeyCatch::kMarkLimit));
  EXPECT_TRUE(keys.end().empty());
  EXPECT_FALSE(keys.awaiting_mark());
  ASSERT_TRUE(keys.begin(t0 + 20s));
  EXPECT_FALSE(keys.awaiting_mark()) << "a summoning press waits for nothing";
}

// A page slow to take the keys ahead of the mark, but taking them: the press waits on
// for as long as keys keep moving, and goes on only once they stop.
TEST(KeyCatch, APressWaitsForAPageThatIsTakingTheKeysAheadOfItsMark) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  KeyCatch keys;
  EXPECT_FALSE(keys.page_moved(t0)) << "no press waits";
  ASSERT_TRUE(keys.begin(t0));
  ASSERT_TRUE(keys.wait_behind_page(t0));
  const std::uint32_t mark = keys.mark_sent(t0);
  const auto step = KeyCatch::kMarkLimit - 1ms;
  for (int key = 1; key <= 3; ++key) {
    EXPECT_FALSE(keys.expired(t0 + key * step));
    EXPECT_TRUE(keys.page_moved(t0 + key * step));
  }
  EXPECT_FALSE(keys.page_moved(t0 + step)) << "a key taken earlier moves nothing back";
  EXPECT_FALSE(keys.expired(t0 + 4 * step));
  EXPECT_TRUE(keys.expired(t0 + 3 * step + KeyCatch::kMarkLimit));
  ASSERT_TRUE(keys.reach_mark(mark, t0 + 4 * step));
  EXPECT_EQ(keys.deadline(), t0 + 4 * step + KeyCatch::kLimit);
  EXPECT_FALSE(keys.page_moved(t0 + 5 * step)) << "the summon's own limit stands";
  EXPECT_EQ(keys.deadline(), t0 + 4 * step + KeyCatch::kLimit);
}

// A page that takes no key for kMarkLimit but is found working at each look (its
// process runs, WebKit counts it responsive) is waited for a look at a time, up to
// kSlowPageLimit after it last moved; a key it takes meanwhile counts that limit again.
TEST(KeyCatch, APressWaitsForASlowPageThatIsWorkingButNotPastItsLimit) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  struct Case {
    const char* what;
    std::optional<std::chrono::milliseconds> key_taken;  // after the mark was sent
    std::chrono::milliseconds last;                       // the last moment the wait runs
  };
  const auto limit = KeyCatch::kSlowPageLimit;
  for (const Case& c : {Case{"no key taken", std::nullopt, limit},
                        Case{"a key taken after a second", 1000ms, 1000ms + limit}}) {
    SCOPED_TRACE(c.what);
    KeyCatch keys;
    ASSERT_TRUE(keys.begin(t0));
    EXPECT_FALSE(keys.page_working(t0)) << "no mark awaited";
    ASSERT_TRUE(keys.wait_behind_page(t0));
    keys.mark_sent(t0);
    if (c.key_taken) keys.page_moved(t0 + *c.key_taken);
    int looks = 0;
    while (keys.catching()) {
      const auto now = keys.deadline();
      ASSERT_TRUE(keys.expired(now));
      ASSERT_LT(++looks, 100);
      if (!keys.page_working(now)) {
        EXPECT_EQ(now, t0 + c.last);
        break;
      }
      EXPECT_LE(keys.deadline() - now, KeyCatch::kWorkingLook);
      EXPECT_GT(keys.deadline(), now);
    }
    EXPECT_GT(looks, 1);
  }

  // The mark reached while the wait goes on lets the press act.
  KeyCatch keys;
  ASSERT_TRUE(keys.begin(t0));
  ASSERT_TRUE(keys.wait_behind_page(t0));
  const std::uint32_t mark = keys.mark_sent(t0);
  ASSERT_TRUE(keys.page_working(t0 + KeyCatch::kMarkLimit));
  ASSERT_TRUE(keys.page_working(keys.deadline()));
  ASSERT_TRUE(keys.reach_mark(mark, keys.deadline() - 1ms));
  EXPECT_FALSE(keys.page_working(keys.deadline())) << "the summon's own limit stands";
}

// A press typed among the caught keys, before the window had the focus: the keys before
// it are handed over, the rest wait behind its mark for what it does, and a key let go
// after the press still follows its press. A hide while the mark is on its way is the
// page's own; a hide with no mark sent drops the keys ahead of the press, which acts
// at once.
TEST(KeyCatch, APressAmongTheCaughtKeysSplitsTheHandOverAtItsMark) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  KeyCatch keys;
  EXPECT_FALSE(keys.keep_press()) << "no catch, no press to wait for";

  ASSERT_TRUE(keys.begin(t0));
  keys.keep(down(kA, 1));
  ASSERT_TRUE(keys.keep_press());
  for (const CaughtKey& k : {up(kA, 2), down(kB, 3), up(kB, 4)}) keys.keep(k);
  ASSERT_TRUE(keys.keep_press());
  keys.keep(down(kReturn, 5));
  EXPECT_EQ(keys.hand_over(), std::vector<CaughtKey>{down(kA, 1)});
  EXPECT_TRUE(keys.awaiting_mark());
  const std::uint32_t first = keys.mark_sent(t0 + 500ms);
  EXPECT_EQ(keys.deadline(), t0 + 500ms + KeyCatch::kMarkLimit);
  EXPECT_TRUE(keys.hand_over().empty()) << "a second focus while the mark is on its way";
  EXPECT_TRUE(keys.outlasts_hide());
  EXPECT_FALSE(keys.press_acts_on_hide(t0)) << "the mark is on its way: the press waits for it";
  ASSERT_TRUE(keys.reach_mark(first, t0 + 1s));
  EXPECT_EQ(keys.deadline(), t0 + 1s + KeyCatch::kLimit);
  keys.keep(up(kReturn, 6));
  EXPECT_EQ(keys.hand_over(), (std::vector<CaughtKey>{up(kA, 2), down(kB, 3), up(kB, 4)}));
  ASSERT_TRUE(keys.reach_mark(keys.mark_sent(t0 + 1s), t0 + 2s));
  EXPECT_EQ(keys.hand_over(), (std::vector<CaughtKey>{down(kReturn, 5), up(kReturn, 6)}));
  EXPECT_FALSE(keys.catching());

  // Hidden before it had the focus, two presses yet to act.
  ASSERT_TRUE(keys.begin(t0 + 10s));
  keys.keep(down(kA, 7));
  keys.keep_press();
  keys.keep(down(kB, 8));
  keys.keep_press();
  ASSERT_TRUE(keys.press_acts_on_hide(t0 + 11s));
  EXPECT_EQ(keys.deadline(), t0 + 11s + KeyCatch::kLimit);
  EXPECT_TRUE(keys.outlasts_hide()) << "the second press is yet to act";
  EXPECT_EQ(keys.hand_over(), std::vector<CaughtKey>{down(kB, 8)});
  ASSERT_TRUE(keys.reach_mark(keys.mark_sent(t0 + 11s), t0 + 12s));
  EXPECT_FALSE(keys.outlasts_hide());
  EXPECT_TRUE(keys.hand_over().empty());
  EXPECT_FALSE(keys.catching());
}

// Only the answer to the mark the press waits for lets it act: a page that answers an
// earlier mark late (its wait ended at the limit) or answers without a number releases
// nothing; a page that is gone (its process ended) can answer no more, so the press acts
// at once, and the next page's marks count from 1 again.
TEST(KeyCatch, OnlyTheAnswerToTheAwaitedMarkLetsThePressAct) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  struct Case {
    const char* what;
    std::optional<std::uint32_t> answer;
    bool acts;
  };
  // The press waits for mark 2; mark 1's wait ended at its limit, unanswered.
  const Case cases[] = {
      {"the late answer to mark 1", 1, false},
      {"an answer without a number", std::nullopt, false},
      {"an answer to a mark never sent", 3, false},
      {"the answer to mark 2", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyCatch keys;
    ASSERT_TRUE(keys.begin(t0));
    ASSERT_TRUE(keys.wait_behind_page(t0));
    ASSERT_EQ(keys.mark_sent(t0), 1u);
    ASSERT_TRUE(keys.expired(t0 + KeyCatch::kMarkLimit));
    keys.end();
    ASSERT_TRUE(keys.begin(t0 + 10s));
    ASSERT_TRUE(keys.wait_behind_page(t0 + 10s));
    ASSERT_EQ(keys.mark_sent(t0 + 10s), 2u);
    EXPECT_EQ(keys.reach_mark(c.answer, t0 + 11s), c.acts);
    EXPECT_EQ(keys.awaiting_mark(), !c.acts);
  }

  KeyCatch keys;
  EXPECT_FALSE(keys.page_lost(t0)) << "no press waits";
  ASSERT_TRUE(keys.begin(t0));
  ASSERT_TRUE(keys.wait_behind_page(t0));
  ASSERT_EQ(keys.mark_sent(t0), 1u);
  EXPECT_TRUE(keys.page_lost(t0 + 100ms)) << "the page's process ended";
  EXPECT_EQ(keys.deadline(), t0 + 100ms + KeyCatch::kLimit);
  EXPECT_TRUE(keys.hand_over().empty());
  ASSERT_TRUE(keys.begin(t0 + 10s));
  ASSERT_TRUE(keys.wait_behind_page(t0 + 10s));
  EXPECT_EQ(keys.mark_sent(t0 + 10s), 2u) << "a mark carries its number: the new page's go on from there";

  // The numbers go round within the characters the page reads as marks.
  std::uint32_t last = 0;
  for (std::uint32_t i = 2; i < KeyCatch::kMarkNumbers; ++i) last = keys.mark_sent(t0 + 10s);
  EXPECT_EQ(last, KeyCatch::kMarkNumbers);
  EXPECT_EQ(keys.mark_sent(t0 + 10s), 1u);
  EXPECT_EQ(KeyCatch::mark_character(1), U'\ue001');
  EXPECT_EQ(KeyCatch::mark_character(KeyCatch::kMarkNumbers), U'\uf8ff');
}

// The keys going back ahead of a press of the hotkey (typed after a close, before the
// press): only the modifiers held across the press are its own. A plain key still down
// at the press, typed in rollover with it, was typed for the window in front.
TEST(KeyCatch, KeysTypedBeforeAPressKeepAllButTheModifiersHeldAcrossIt) {
  struct Case {
    const char* what;
    std::vector<CaughtKey> keys;
    std::vector<CaughtKey> typed;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"a word, then the hotkey's Ctrl and Alt",
       {down(kA, 1), up(kA, 2), down(kCtrl, 3), down(kAlt, 4)},
       {down(kA, 1), up(kA, 2)}},
      {"a and b in rollover, the hotkey while b is down",
       {down(kA, 1), down(kB, 2), up(kA, 3), down(kCtrl, 4), down(kAlt, 5)},
       {down(kA, 1), down(kB, 2), up(kA, 3)}},
      {"Shift let go before the press is the word's",
       {down(kShift, 1), down(kA, 2), up(kA, 3), up(kShift, 4), down(kCtrl, 5), down(kAlt, 6)},
       {down(kShift, 1), down(kA, 2), up(kA, 3), up(kShift, 4)}},
      {"Shift still down at the press is the press's",
       {down(kA, 1), up(kA, 2), down(kShift, 3), down(kCtrl, 4), down(kAlt, 5)},
       {down(kA, 1), up(kA, 2)}},
  };
  const auto is_modifier = [](std::uint32_t code) { return code == kCtrl || code == kAlt || code == kShift; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(typed_before_press(c.keys, is_modifier), c.typed);
  }
}

// A press that waited behind keys going back (a paste's among them) acts late: the window
// it summons gets its full time for the focus from then on, not what was left of it.
TEST(KeyCatch, APressThatActsLateGetsItsLimitFromThen) {
  const auto t0 = KeyCatch::TimePoint{} + 1h;
  KeyCatch keys;
  keys.press_acts(t0);
  EXPECT_FALSE(keys.catching()) << "no catch, nothing to move";
  ASSERT_TRUE(keys.begin(t0));
  keys.press_acts(t0 + 2s);
  EXPECT_EQ(keys.deadline(), t0 + 2s + KeyCatch::kLimit);
  EXPECT_FALSE(keys.expired(t0 + 2s + KeyCatch::kLimit - 1ms));
  keys.press_acts(t0 + 1s);
  EXPECT_EQ(keys.deadline(), t0 + 2s + KeyCatch::kLimit) << "never earlier";
  ASSERT_TRUE(keys.wait_behind_page(t0 + 3s));
  keys.press_acts(t0 + 4s);
  EXPECT_EQ(keys.deadline(), t0 + 3s + KeyCatch::kMarkLimit) << "a wait for the page's mark keeps its own limit";
}

}  // namespace
}  // namespace vellumo::shell
