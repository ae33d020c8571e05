/*
 * Follows a paste from the prompt text to its effects: the filled placeholder, the clipboard with
 * its privacy markers, the popup, the use count and the worker that sends the keys. The fixture
 * tests call paste() and then inspect the simulated devices, the application state and the stored
 * files. The clipboard snapshot links one paste to the next: it keeps the user's own text while
 * the clipboard holds a prompt, and is dropped once the user copies again. Workers wait until
 * run_all, so a started paste can be examined before its keys are sent.
 */
#include <gtest/gtest.h>

#include "paste/paste_engine_fixture.hpp"
#include "paste/paste_worker.hpp"
#include "paste/user_clipboard.hpp"
#include "platform/foreground_follow.hpp"
#include "store/data_dir.hpp"

namespace vellumo::paste::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
// A marker value of 0 and of 1 in four bytes, lowest byte first. In the cases below 0 forbids and
// 1 allows.
const Bytes kZero{0, 0, 0, 0};
const Bytes kOne{1, 0, 0, 0};

struct FillCase {
  std::string_view text, clipboard, expected;
};
// Only the exact lower-case word with both braces counts. In "{{clipboard}}" the match starts at
// the second brace, so the outer pair stays around the X.
constexpr FillCase kFills[] = {
    {"Review this", "ignored", "Review this"},
    {"{clipboard}", "X", "X"},
    {"a {clipboard} b {clipboard}", "X", "a X b X"},
    {"{clipboard}{clipboard}", "ab", "abab"},
    {"{{clipboard}}", "X", "{X}"},
    {"{clipboard}clipboard}", "X", "Xclipboard}"},
    {"{Clipboard} {clipboard {clipboard }", "X", "{Clipboard} {clipboard {clipboard }"},
    {"Fix {clipboard} now", "", "Fix  now"},
    // The inserted text is not scanned again.
    {"[{clipboard}]", "{clipboard}", "[{clipboard}]"},
    {"{clipboard}|{clipboard}", "{clip", "{clip|{clip"},
};

TEST(FillClipboardPlaceholder, EveryLiteralPlaceholderOnceLeftToRight) {
  for (auto [text, clipboard, expected] : kFills)
    EXPECT_EQ(fill_clipboard_placeholder(text, clipboard), expected) << text << " / " << clipboard;
}

// What the user's clipboard holds and marks, the prompt text, and what the write
// leaves: the text and the exclusion markers beside it.
struct PrivacyCase {
  const char* name;
  // No value means the clipboard holds no text at all, which the snapshot keeps apart from an
  // empty text.
  std::optional<std::string> user_text;
  std::vector<std::pair<std::string, Bytes>> markers;
  std::string prompt;
  std::string written;
  // Listed in the order in which markers_on_clipboard asks for them (monitoring, cloud, history),
  // because the vectors are compared element by element.
  std::vector<std::string> exclusions;
};

TEST_F(PasteRoad, SubstitutesTheUsersTextAndCarriesItsPrivacyOnlyWhenEmbedded) {
  const std::string mon(platform::kExcludeMonitoringFormat), hist(platform::kHistoryFormat),
      cloud(platform::kCloudFormat);
  // The monitoring marker counts by its presence, even without data, and brings all three
  // exclusions. A history or cloud value of 0, or history data shorter than four bytes, brings
  // history and cloud. None is written when no user text ends up in the prompt.
  const std::vector<PrivacyCase> cases = {
      {"plain text, no markers", "secret", {}, "Fix {clipboard}", "Fix secret", {}},
      {"monitoring marker: all three", "secret", {{mon, {}}}, "Fix {clipboard}", "Fix secret", {mon, cloud, hist}},
      {"history 0: history and cloud", "secret", {{hist, kZero}}, "Fix {clipboard}", "Fix secret", {cloud, hist}},
      {"cloud 0: history and cloud", "secret", {{cloud, kZero}}, "{clipboard}", "secret", {cloud, hist}},
      {"history 1 allows it", "secret", {{hist, kOne}, {cloud, kOne}}, "{clipboard}", "secret", {}},
      {"history data too short", "secret", {{hist, Bytes{0, 0}}}, "{clipboard}", "secret", {cloud, hist}},
      {"prompt without placeholder", "secret", {{mon, {}}, {hist, kZero}}, "Plain", "Plain", {}},
      {"empty user text", "", {{mon, {}}}, "a{clipboard}b", "ab", {}},
      {"no text on the clipboard", std::nullopt, {{mon, {}}}, "a{clipboard}b{clipboard}", "ab", {}},
      {"two placeholders", "X", {{mon, {}}}, "{clipboard}+{clipboard}", "X+X", {mon, cloud, hist}},
  };
  for (const PrivacyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy in every case makes the previous snapshot obsolete; otherwise its text would
    // fill this case's placeholder.
    user_copies(c.user_text, c.markers);
    // Copy only, so no worker waits at the end of a case.
    ASSERT_EQ(paste(c.prompt, /*do_paste=*/false), "copied");
    EXPECT_EQ(desk.clipboard().text(), c.written);
    EXPECT_EQ(markers_on_clipboard(), c.exclusions);
    auto snap = snapshot();
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->written, c.written);
    // The cases with an empty text and with no text both write "ab" and differ only here.
    EXPECT_EQ(snap->previous, c.user_text);
    // The number as it stands after the write. Any later change of the clipboard moves it, which
    // is how a new copy by the user is noticed.
    EXPECT_EQ(snap->sequence, desk.clipboard().sequence_number());
  }
  EXPECT_TRUE(desk.clipboard().misuse().empty());
}

TEST_F(PasteRoad, TheSnapshotKeepsTheUsersMarkersNotTheOnesWritten) {
  user_copies("secret", {{std::string(platform::kHistoryFormat), kZero}});
  ASSERT_EQ(paste("Fix {clipboard}", false), "copied");
  // The write itself also excludes the cloud, as the table above shows for a history value of 0,
  // but the snapshot holds only what the user's program had set.
  EXPECT_EQ(snapshot()->privacy, (platform::ClipboardPrivacy{.exclude_history = true}));
}

// Whether the paste goes ahead decides the reply, the popup and the worker.
struct ReplyCase {
  const char* name;
  bool paste;
  WindowId target;
  bool keep_open;
  std::string reply;
  // Staying visible has two different causes in the table: nothing was pasted, or the popup is
  // kept open.
  bool popup_visible_after;
  bool worker_started;
};

TEST_F(PasteRoad, RepliesPastedOnlyWhenTheWorkerStarts) {
  const ReplyCase cases[] = {
      {"paste into the target", true, kEditor, false, "pasted", false, true},
      {"copy only", false, kEditor, false, "copied", true, false},
      {"no target (summoned over the manager)", true, platform::kNoWindow, false, "copied", true, false},
      {"kept open: pastes, stays up", true, kEditor, true, "pasted", true, true},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have hidden the popup, so every case summons it again with its own
    // target.
    summon(c.target);
    state.keep_open = c.keep_open;
    // The list of started workers grows over the cases, so only the difference counts.
    const std::size_t workers = desk.spawner().started_names().size();
    EXPECT_EQ(paste("Text", c.paste), c.reply);
    EXPECT_EQ(popup_visible(), c.popup_visible_after);
    EXPECT_EQ(desk.spawner().started_names().size(), workers + (c.worker_started ? 1 : 0));
    // Finishes this case's worker before the next case changes the target and keep_open.
    desk.spawner().run_all();
  }
}

TEST_F(PasteRoad, KeptOpenPastesIntoTheLastForeignWindowInFront) {
  summon(kEditor);
  state.keep_open = true;
  // The user clicked into the terminal while the popup stayed up.
  state.last_foreground.follow(desk.foreground(), kTerminal);
  // With keep_open set, the target is the window followed last, the terminal, although the popup
  // was summoned over the editor.
  ASSERT_EQ(paste("Text"), "pasted");
  desk.spawner().run_all();
  EXPECT_EQ(desk.foreground().set_foreground_calls(), std::vector<WindowId>{kTerminal});
  ASSERT_EQ(desk.keyboard().batches().size(), 1u);
  // The terminal must have the focus when the keys go out, not merely have been asked to the
  // front.
  EXPECT_EQ(desk.keyboard().batches()[0].focused, kTerminal);

  // Not kept open, the window it was summoned over counts.
  summon(kEditor);
  state.keep_open = false;
  ASSERT_EQ(paste("Text"), "pasted");
  desk.spawner().run_all();
  // Only the last call is compared, since the list still holds the terminal from the first paste.
  EXPECT_EQ(desk.foreground().set_foreground_calls().back(), kEditor);
}

TEST_F(PasteRoad, CopyOnlyStillRecordsSnapshotSizeAndUse) {
  build_manager();
  // Nothing else after this line saves the config, so the size read back below must have been
  // stored by the paste.
  shell.find_window("popup")->inner_size = {640, 480};
  user_copies("mine");
  // Taken before the paste, so that the step of exactly one below proves a single save.
  const std::uint64_t revision = store::library_revision(app);

  ASSERT_EQ(paste("Fix {clipboard}", false, "p1"), "copied");

  EXPECT_EQ(snapshot()->written, "Fix mine");
  auto config = store::load_config(app);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->popup_width, 640);
  EXPECT_EQ(config->popup_height, 480);
  EXPECT_EQ(library()[0].uses, 5u);
  EXPECT_EQ(store::library_revision(app), revision + 1);
  EXPECT_TRUE(popup_visible());
  // The popup stays up and nothing waits to run: copy only ends with the bookkeeping.
  EXPECT_EQ(desk.spawner().pending(), 0u);
}

// The use count: the first prompt with the id, one save, and "snippets-changed" with
// that save's revision while a manager window exists (also when the save failed).
struct UseCase {
  const char* name;
  std::string id;
  bool manager;
  bool library_locked;
  // The counts build up over the cases, because all of them share one stored library: p1 goes from
  // 4 to 5 and then 6. The third prompt repeats the id p1 and must stay at 0.
  std::vector<std::uint64_t> uses_after;  // of the three prompts
  std::uint64_t revision_step;
  bool announced;
};

TEST_F(PasteRoad, CountsTheFirstPromptWithTheIdAndTellsAManager) {
  const UseCase cases[] = {
      {"found, no manager", "p1", false, false, {5, 0, 0}, 1, false},
      {"found, manager", "p1", true, false, {6, 0, 0}, 1, true},
      {"second prompt", "p2", true, false, {6, 1, 0}, 1, true},
      {"unknown id", "P2", true, false, {6, 1, 0}, 0, false},
      {"save refused", "p2", true, true, {6, 1, 0}, 0, true},
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager is built once and stays for the following cases, so the case without one has to
    // come first.
    if (c.manager && !shell.has_window("main")) build_manager();
    // Makes the library refuse saves during this paste only; the lock is lifted again right after
    // it.
    state.library_locked = c.library_locked;
    // Cleared after the manager is built, so only events of the paste are counted.
    shell.clear_emitted();
    const std::uint64_t revision = store::library_revision(app);

    // The reply stays "pasted" even when the count cannot be saved or the id is unknown.
    ASSERT_EQ(paste("Text", true, c.id), "pasted");

    state.library_locked = false;
    std::vector<std::uint64_t> uses;
    for (const auto& s : library()) uses.push_back(s.uses);
    EXPECT_EQ(uses, c.uses_after);
    EXPECT_EQ(store::library_revision(app), revision + c.revision_step);
    std::vector<std::string> events;
    for (const auto& e : shell.emitted()) {
      events.push_back(e.event);
      // Without a target the event is not addressed to one particular window.
      EXPECT_FALSE(e.target);
      // The payload is the revision after the save. When the save was refused it is the unchanged
      // one, and the manager is told all the same.
      EXPECT_EQ(e.payload, json::Value(revision + c.revision_step));
    }
    EXPECT_EQ(events, c.announced ? std::vector<std::string>{"snippets-changed"} : std::vector<std::string>{});
    desk.spawner().run_all();
  }
  // One line for all five cases: only the refused save warns, while an unknown id passes without a
  // word.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN|vellumo_lib::paste|couldn't save the use count: " +
                                                  std::string(store::kLibraryLockedSentence)});
}

TEST_F(PasteRoad, AnUnreadableLibrarySkipsTheCountSilently) {
  build_manager();
  const auto folder = store::data_dir(app);
  std::filesystem::remove(folder / "snippets.json");
  // A folder under the file's name exists but cannot be read as a file, which differs from a
  // library that is simply absent.
  std::filesystem::create_directory(folder / "snippets.json");  // reads fail
  const std::uint64_t revision = store::library_revision(app);
  EXPECT_EQ(paste("Text", true, "p1"), "pasted");
  // An unchanged revision shows that no save was tried on top of a library that could not be read.
  EXPECT_EQ(store::library_revision(app), revision);
  EXPECT_TRUE(shell.emitted().empty());
  EXPECT_TRUE(log.lines().empty());
}

// A failed write records nothing and goes no further: no snapshot, size, hide, use
// count or worker.
struct WriteFailure {
  const char* name;
  // Switches one kind of failure on or off. The lambdas capture nothing, so they convert to plain
  // function pointers.
  void (*script)(platform::sim::SimClipboard&, bool on);
  std::string error;
  // A held clipboard cannot be read either, and an unreadable clipboard no longer
  // vouches for the snapshot, so the look before the write drops it.
  bool snapshot_kept;
};

TEST_F(PasteRoad, AFailedClipboardWriteLeavesEverythingElseAlone) {
  build_manager();
  const WriteFailure failures[] = {
      {"held by another program", [](platform::sim::SimClipboard& cb, bool on) { cb.set_held(on); },
       "Couldn't write to the clipboard: The native clipboard is not accessible due to being held by another "
       "party.",
       false},
      {"text not placed", [](platform::sim::SimClipboard& cb, bool on) { cb.fail_set_text(on); },
       "Couldn't write to the clipboard: Unknown error while interacting with the clipboard: Could not place the "
       "specified text to the clipboard",
       true},
      {"exclusion not placed",
       [](platform::sim::SimClipboard& cb, bool on) { cb.fail_set_data(platform::kCloudFormat, on); },
       "Couldn't write to the clipboard: Unknown error while interacting with the clipboard: Failed to exclude "
       "data from cloud clipboard",
       true},
  };
  for (const WriteFailure& f : failures) {
    SCOPED_TRACE(f.name);
    summon(kEditor);
    // The monitoring marker makes the write place all three exclusions, which the third case needs
    // to reach the failing cloud format.
    user_copies("mine", {{std::string(platform::kExcludeMonitoringFormat), {}}});
    // A successful copy first leaves a snapshot, without which kept and dropped could not be told
    // apart.
    ASSERT_EQ(paste("first {clipboard}", false), "copied");
    const auto before = snapshot();
    const auto config_before = store::load_config(app);
    // A new size that nobody has saved: if the failed paste stored it, the config comparison below
    // would show 700 by 700.
    shell.find_window("popup")->inner_size = {700, 700};
    const std::uint64_t revision = store::library_revision(app);
    // Clears what the setup left, so that an empty trace and an empty event list below speak for
    // the failed paste alone.
    shell.clear_trace();
    shell.clear_emitted();

    f.script(desk.clipboard(), true);
    // The clipboard holds "first mine" by now. The placeholder is still filled with "mine" from
    // the snapshot, as the last check of this test shows.
    EXPECT_EQ(paste("again {clipboard}", true, "p1"), "error: " + f.error);
    // Switched off before the checks, so the clipboard works again for them and for the next
    // case's copy.
    f.script(desk.clipboard(), false);

    if (f.snapshot_kept) {
      EXPECT_EQ(snapshot(), before);
    } else {
      EXPECT_FALSE(snapshot());
    }
    EXPECT_EQ(store::load_config(app), config_before);
    EXPECT_EQ(store::library_revision(app), revision);
    EXPECT_TRUE(popup_visible());
    EXPECT_EQ(desk.spawner().pending(), 0u);
    EXPECT_TRUE(shell.trace().empty());
    EXPECT_TRUE(shell.emitted().empty());
  }
  // The exclusion failed after the text was placed: the text is there, unrecorded.
  EXPECT_EQ(desk.clipboard().text(), "again mine");
}

TEST_F(PasteRoad, PastesInARowKeepGivingBackTheUsersOwnText) {
  user_copies("mine", {{std::string(platform::kExcludeMonitoringFormat), {}}});
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    summon(kEditor);
    // From the second round on the clipboard itself holds "Fix mine", and filling from it would
    // give "Fix Fix mine". The text has to come from the snapshot.
    ASSERT_EQ(paste("Fix {clipboard}"), "pasted");
    desk.spawner().run_all();
    EXPECT_EQ(desk.clipboard().text(), "Fix mine");
    // The private text keeps its exclusions in every round.
    EXPECT_EQ(markers_on_clipboard().size(), 3u);
    // Each round writes a new snapshot, which must hand on the user's text and not the previous
    // round's prompt.
    EXPECT_EQ(snapshot()->previous, "mine");
  }
  // A prompt without the placeholder in between does not lose it either.
  ASSERT_EQ(paste("Plain", false), "copied");
  // "Plain" contains nothing of the user's, yet the snapshot still carries the text together with
  // its monitoring mark for the next prompt that embeds it.
  EXPECT_EQ(user_clipboard_text(app), (UserClipboard{"mine", {.exclude_monitoring = true}}));
  ASSERT_EQ(paste("{clipboard}!", false), "copied");
  EXPECT_EQ(desk.clipboard().text(), "mine!");
}

TEST_F(PasteRoad, CopyingAgainDropsTheSnapshotEvenForTheSameText) {
  user_copies("mine");
  ASSERT_EQ(paste("Fix {clipboard}", false), "copied");
  // The clipboard reads "Fix mine" at this point; the snapshot turns that back into "mine".
  ASSERT_EQ(user_clipboard_text(app).clipboard_text, "mine");

  user_copies("Fix mine");  // the user copies the pasted text itself
  // The text equals what the paste wrote, so comparing texts would miss the new copy; the
  // clipboard's sequence number gives it away.
  EXPECT_EQ(user_clipboard_text(app).clipboard_text, "Fix mine");
  // The look through user_clipboard_text is what dropped the snapshot, as no paste has run since
  // the copy.
  EXPECT_FALSE(snapshot());
  ASSERT_EQ(paste("[{clipboard}]", false), "copied");
  EXPECT_EQ(desk.clipboard().text(), "[Fix mine]");
  // The new snapshot starts from the text the user copied last, and "mine" is gone for good.
  EXPECT_EQ(snapshot()->previous, "Fix mine");
}

// Nothing would type the text: no worker, or no primary selection for a terminal that
// pastes only from there (whatever it held would be pasted in place of the prompt).
TEST_F(PasteRoad, APasteThatCannotBeSentIsAFailureWithThePopupBack) {
  const struct {
    const char* name;
    WindowId target;
    // Arms the failure just before the paste. The spawner case fails a single spawn, which its own
    // paste uses up.
    std::function<void()> script;
    std::string log_line;
  } cases[] = {
      {"no worker", kEditor, [&] { desk.spawner().fail_spawns(1); }, "couldn't start the paste worker"},
      {"no primary selection", kTerminal, [&] { desk.clipboard().fail_offer_primary(true); },
       "couldn't offer the text as the primary selection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(c.target);
    c.script();
    // Log lines and workers add up over the cases, so both are compared with their counts before
    // the paste.
    const std::size_t lines = log.lines().size();
    const std::size_t workers = desk.spawner().started_names().size();
    EXPECT_EQ(paste("Text"), "error: " + std::string(kPasteFailedSentence));
    // The popup must be visible and focused again after the failure, so the user sees the error
    // there.
    EXPECT_TRUE(popup_visible());
    EXPECT_TRUE(shell.is_focused("popup").value_or(false));
    // The clipboard write came first and is not undone, so the text can still be pasted by hand.
    EXPECT_EQ(desk.clipboard().text(), "Text");
    // No worker may start in either case: without the primary selection it would make the terminal
    // paste some other text.
    EXPECT_EQ(desk.spawner().started_names().size(), workers);
    ASSERT_EQ(log.lines().size(), lines + 1);
    EXPECT_EQ(log.lines().back(), "WARN|vellumo_lib::paste|" + c.log_line + "; the paste was not sent");
  }
}

TEST_F(PasteRoad, HidesThePopupWithoutHoldingTheStoreLock) {
  // The fixture's window-event handler takes store_lock; the checker would stop the
  // test if the hide ran under it.
  const int before = window_events;
  // The id adds the use count to the paste, so the hide is tested together with the work on the
  // library.
  ASSERT_EQ(paste("Text", true, "p1"), "pasted");
  // Shows that the handler really ran and took the lock; without an event the test would prove
  // nothing.
  EXPECT_GT(window_events, before);
  // The whole trace since the fixture cleared it: a single hide, the focus loss it causes, and no
  // attempt to bring the popup back.
  EXPECT_EQ(shell.trace(), (std::vector<std::string>{"hide popup", "event popup focus-lost"}));
}

}  // namespace
}  // namespace vellumo::paste::testing
