#include "paste/paste_worker.hpp"

#include <gtest/gtest.h>

#include <ranges>

#include "paste/paste_engine_fixture.hpp"

namespace vellumo::paste::testing {
namespace {

using platform::KeyEvent;
using platform::ProcessAccess;
using platform::ProcessLevel;
using platform::sim::kHighLevel;
using platform::sim::kMediumLevel;
namespace vk = platform::vk;

const std::vector<KeyEvent> kCtrlV{{vk::kShift, true}, {vk::kAlt, true}, {vk::kControl, true}, {vk::kControl, false},
                                   {vk::kV, false},    {vk::kV, true},   {vk::kControl, true}};
const std::vector<KeyEvent> kEnter{{vk::kEnter, false}, {vk::kEnter, true}};

// Ctrl+V goes 80 + 80 ms after the worker starts.
constexpr std::chrono::milliseconds kCtrlVAt{160};

class PasteWorker : public PasteRoad {
 protected:
  // Pastes into the editor and runs the worker; the time the worker started from.
  std::chrono::steady_clock::time_point paste_and_run(bool auto_enter = false) {
    EXPECT_EQ(paste("Text", true, std::nullopt, auto_enter), "pasted");
    desk.clock().clear_waits();
    shell.clear_trace();
    shell.clear_emitted();
    const auto start = desk.clock().now();
    EXPECT_EQ(desk.spawner().run_all(), 1u);
    return start;
  }

  // The popup was brought back with the sentence: shown, focused, then told, and only it.
  void expect_popup_told(std::string_view sentence) {
    const auto trace = shell.trace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "show popup");
    EXPECT_EQ(trace[1], "set_focus popup");
    EXPECT_EQ(trace.back(), "emit_to popup paste-failed");
    const auto emitted = shell.emitted();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].target, std::optional<std::string>("popup"));
    EXPECT_EQ(emitted[0].event, "paste-failed");
    json::Object message;
    message.insert_or_assign("message", std::string(sentence));
    EXPECT_EQ(emitted[0].payload, json::Value(std::move(message)));
    EXPECT_TRUE(shell.is_focused("popup").value_or(false));
  }
};

TEST_F(PasteWorker, TypesCtrlVIntoTheTarget80And80MillisecondsIn) {
  const auto start = paste_and_run();
  EXPECT_EQ(desk.clock().waits(), (std::vector<std::chrono::nanoseconds>{80ms, 80ms}));
  EXPECT_EQ(desk.foreground().set_foreground_calls(), std::vector<WindowId>{kEditor});
  const auto batches = desk.keyboard().batches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].events, kCtrlV);
  EXPECT_EQ(batches[0].at - start, 160ms);
  EXPECT_EQ(batches[0].focused, kEditor);
  EXPECT_TRUE(shell.trace().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PasteWorker, AutoEnterFollows120MillisecondsAfterCtrlV) {
  const auto start = paste_and_run(/*auto_enter=*/true);
  EXPECT_EQ(desk.clock().waits(), (std::vector<std::chrono::nanoseconds>{80ms, 80ms, 120ms}));
  const auto batches = desk.keyboard().batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].events, kCtrlV);
  EXPECT_EQ(batches[0].at - start, 160ms);
  EXPECT_EQ(batches[1].events, kEnter);
  EXPECT_EQ(batches[1].at - start, 280ms);
  EXPECT_EQ(batches[1].focused, kEditor);
}

// A target the machine's load holds back fetches the pasted text late: Enter waits for
// the fetch, and is left out when none comes; where another program has taken the
// clipboard over since the paste, nothing tells, and Enter keeps its 120 ms. Only the
// target's own program counts: a clipboard manager that fetches the new text meanwhile
// (its window another program's), or a fetch of the primary selection, does not.
TEST_F(PasteWorker, AutoEnterWaitsForTheTargetToFetchTheText) {
  constexpr WindowId kManagerWindow = 0x5e00003;
  constexpr platform::ProcessId kManagerProcess = 99;
  constexpr WindowId kEditorHelperWindow = 0x3a00102;  // the editor's own, on another connection
  const struct {
    const char* name;
    std::optional<std::chrono::nanoseconds> fetch;  // after Ctrl+V; none: never
    bool copied_over;                                // another program copies 50 ms after Ctrl+V
    std::function<void(platform::sim::SimClipboard&)> other_fetch;  // 50 ms after Ctrl+V
    std::optional<std::chrono::nanoseconds> enter;   // after Ctrl+V; none: not sent
  } cases[] = {
      {"fetched at once", 0ms, false, nullptr, 120ms},
      {"fetched within the 120 ms", 90ms, false, nullptr, 120ms},
      {"fetched late", 730ms, false, nullptr, 730ms},
      {"fetched just before the limit", 1990ms, false, nullptr, 1990ms},
      {"never fetched", std::nullopt, false, nullptr, std::nullopt},
      {"taken over by another program", std::nullopt, true, nullptr, 120ms},
      {"a clipboard manager fetched first", 730ms, false,
       [&](auto& cb) { cb.hand_out(platform::Selection::Clipboard, kManagerWindow, kManagerProcess); }, 730ms},
      {"the primary selection fetched", 730ms, false,
       [&](auto& cb) {
         ASSERT_TRUE(cb.offer_primary());
         cb.hand_out(platform::Selection::Primary, kEditor, kEditorProcess);
       },
       730ms},
      {"fetched by the target's process through a window of its own", std::nullopt, false,
       [&](auto& cb) { cb.hand_out(platform::Selection::Clipboard, kEditorHelperWindow, kEditorProcess); }, 120ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(kEditor);
    desk.set_paste_fetch(c.fetch);
    if (c.copied_over) desk.clock().after(kCtrlVAt + 50ms, [&] { desk.clipboard().external_copy("copied elsewhere"); });
    if (c.other_fetch) desk.clock().after(kCtrlVAt + 50ms, [&] { c.other_fetch(desk.clipboard()); });
    const std::size_t batches = desk.keyboard().batches().size();
    const std::size_t lines = log.lines().size();
    const auto start = paste_and_run(/*auto_enter=*/true);
    const auto sent = desk.keyboard().batches();
    ASSERT_EQ(sent.size(), batches + (c.enter ? 2 : 1));
    EXPECT_EQ(sent[batches].events, kCtrlV);
    EXPECT_EQ(sent[batches].at - start, kCtrlVAt);
    if (c.enter) {
      EXPECT_EQ(sent.back().events, kEnter);
      EXPECT_EQ(sent.back().at - start, kCtrlVAt + *c.enter);
      EXPECT_EQ(log.lines().size(), lines);
    } else {
      ASSERT_EQ(log.lines().size(), lines + 1);
      EXPECT_EQ(log.lines().back(),
                "WARN|vellumo_lib::paste|window 0x3a00007 had not fetched the text 2 s after Ctrl+V; Enter was not sent");
    }
    EXPECT_TRUE(shell.trace().empty());  // the popup stays hidden
  }
}

// An Enter left out is told where the user looks: a desktop notice naming the window
// by its title, else its class, says that Enter was not pressed.
TEST_F(PasteWorker, AnEnterLeftOutIsToldInANotice) {
  const struct {
    const char* name;
    std::optional<std::string> title;
    std::string text;
  } cases[] = {
      {"titled", "notes.md \n  - Editor", "“notes.md - Editor” had not taken the prompt"},
      {"untitled: the class", std::nullopt, "“gedit” had not taken the prompt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(kEditor);
    desk.foreground().set_title(kEditor, c.title);
    desk.set_paste_fetch(std::nullopt);
    const std::size_t toasts = desk.toasts().shown().size();
    paste_and_run(/*auto_enter=*/true);
    const auto shown = desk.toasts().shown();
    ASSERT_EQ(shown.size(), toasts + 1);
    const platform::ToastDocument& notice = shown.back().document;
    EXPECT_EQ(shown.back().app_id, app.identity().identifier);
    EXPECT_EQ(notice.title, "Enter was not pressed");
    ASSERT_EQ(notice.lines.size(), 1u);
    EXPECT_EQ(notice.lines[0], c.text +
                                   " 2 seconds after the paste, so Enter was not pressed there. Check the text and "
                                   "press Enter yourself.");
    EXPECT_TRUE(shell.trace().empty());  // the popup stays hidden
  }
  EXPECT_EQ(enter_left_out_text(""), "The window had not taken the prompt 2 seconds after the paste, so Enter was "
                                     "not pressed there. Check the text and press Enter yourself.");
}

// A terminal gets the keystroke it pastes with, never Ctrl+V; xterm, which pastes only
// the primary selection, finds the text there, and its Enter waits for its fetch of it.
TEST_F(PasteWorker, TerminalsGetTheirOwnPasteKeystroke) {
  constexpr WindowId kVteTerminal = 0x1600007;
  desk.foreground().add_window(kVteTerminal, 89, "Lxterminal");
  const std::vector<KeyEvent> kShiftInsert{{vk::kShift, true},   {vk::kAlt, true},     {vk::kControl, true},
                                           {vk::kShift, false},  {vk::kInsert, false}, {vk::kInsert, true},
                                           {vk::kShift, true}};
  const std::vector<KeyEvent> kCtrlShiftV{{vk::kShift, true}, {vk::kAlt, true},    {vk::kControl, true},
                                          {vk::kControl, false}, {vk::kShift, false}, {vk::kV, false},
                                          {vk::kV, true},        {vk::kShift, true},  {vk::kControl, true}};
  const struct {
    const char* name;
    WindowId target;
    std::vector<KeyEvent> keys;
    bool primary;  // the text is offered as the primary selection too
  } cases[] = {
      {"xterm", kTerminal, kShiftInsert, true},
      {"a VTE terminal", kVteTerminal, kCtrlShiftV, false},
      {"an editor", kEditor, kCtrlV, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(c.target);
    desk.set_paste_fetch(730ms);
    desk.clipboard().clear_calls();
    const std::size_t batches = desk.keyboard().batches().size();
    const std::string text = std::string("Standup for ") + c.name;
    ASSERT_EQ(paste(text, true, std::nullopt, /*auto_enter=*/true), "pasted");
    const auto calls = desk.clipboard().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "offer_primary"), c.primary ? 1 : 0);
    if (c.primary) {
      EXPECT_EQ(desk.clipboard().primary_text(), text);
    }
    desk.spawner().run_all();
    const auto sent = desk.keyboard().batches();
    ASSERT_EQ(sent.size(), batches + 2);
    EXPECT_EQ(sent[batches].events, c.keys);
    EXPECT_EQ(sent[batches].focused, c.target);
    EXPECT_EQ(sent[batches + 1].events, kEnter);
    EXPECT_EQ(sent[batches + 1].at - sent[batches].at, 730ms) << "Enter waited for the target's own fetch";
  }
}

// The paths on which nothing (or not all) is typed: the sentence the popup shows and
// the log line.
struct FailureCase {
  const char* name;
  std::function<void(platform::sim::SimDesktop&)> script;
  std::string_view sentence;
  std::string log_line;
  std::size_t batches;  // keystroke batches sent
};

TEST_F(PasteWorker, FailuresBringThePopupBackWithTheirSentence) {
  auto levels = [](std::optional<std::uint32_t> own, ProcessLevel target) {
    return [=](platform::sim::SimDesktop& d) {
      d.processes().set_own_level(own);
      d.processes().set_process(kEditorProcess, target);
    };
  };
  const std::vector<FailureCase> cases = {
      {"elevated target", levels(kMediumLevel, {ProcessAccess::Opened, kHighLevel}), kElevatedPasteSentence,
       "window 0x3a00007 won't take input (Elevated); the paste was not sent", 0},
      {"query refused", levels(kMediumLevel, {ProcessAccess::AccessDenied, std::nullopt}), kPasteFailedSentence,
       "window 0x3a00007 won't take input (Unreadable); the paste was not sent", 0},
      {"level unreadable", levels(kMediumLevel, {ProcessAccess::Opened, std::nullopt}), kPasteFailedSentence,
       "window 0x3a00007 won't take input (Unreadable); the paste was not sent", 0},
      {"focus refused", [](auto& d) { d.foreground().refuse_set_foreground(kEditor); }, kPasteFailedSentence,
       "SetForegroundWindow refused window 0x3a00007; the paste was not sent", 0},
      {"short insert", [](auto& d) { d.keyboard().limit_next_batch(6); }, kPasteFailedSentence,
       "SendInput did not deliver Ctrl+V to window 0x3a00007", 1},
      {"focus taken before Ctrl+V",
       [](auto& d) { d.clock().after(100ms, [&d] { d.foreground().activate(kTerminal); }); }, kPasteFailedSentence,
       "window 0x3a00007 lost the focus before Ctrl+V; the paste was not sent", 0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::sim::SimDesktop& d = desk;
    summon(kEditor);
    // With auto-enter, so that each path also shows no Enter follows a failed Ctrl+V.
    ASSERT_EQ(paste("Text", true, std::nullopt, /*auto_enter=*/true), "pasted");
    ASSERT_FALSE(popup_visible());
    c.script(d);
    const std::size_t batches = desk.keyboard().batches().size();
    const std::size_t lines = log.lines().size();
    shell.clear_trace();
    shell.clear_emitted();

    desk.spawner().run_all();

    expect_popup_told(c.sentence);
    EXPECT_EQ(desk.keyboard().batches().size(), batches + c.batches);
    ASSERT_EQ(log.lines().size(), lines + 1);
    EXPECT_EQ(log.lines().back(), "WARN|vellumo_lib::paste|" + c.log_line);

    d.processes().set_own_level(std::nullopt);
    d.foreground().refuse_set_foreground(kEditor, false);
    d.foreground().activate(kEditor);
  }
}

// The keys typed after a pick are held by the shell from the paste's start to its end,
// and go to the window below behind the paste's own: the shell hears of the start before
// the popup hides (the focus going back must not end the hold), and of the end once,
// after the last key the paste types and the target's fetch of the text, or, on a
// failure, before the popup comes back over the window that has the focus.
TEST_F(PasteWorker, TellsTheShellOnceThatThePasteEndedAfterItsKeysAndTheFetch) {
  const struct {
    const char* name;
    bool auto_enter;
    std::optional<std::chrono::nanoseconds> fetch;  // after Ctrl+V; none: never
    std::function<void()> script;
    std::chrono::nanoseconds ended;  // after the worker's start
    bool popup_back;
  } cases[] = {
      {"fetched at once", false, 0ms, [] {}, kCtrlVAt, false},
      {"fetched late", false, 730ms, [] {}, kCtrlVAt + 730ms, false},
      {"never fetched", false, std::nullopt, [] {}, kCtrlVAt + 2s, false},
      {"auto-enter", true, 0ms, [] {}, kCtrlVAt + 120ms, false},
      {"auto-enter never fetched", true, std::nullopt, [] {}, kCtrlVAt + 2s, false},
      {"focus refused", false, 0ms, [&] { desk.foreground().refuse_set_foreground(kEditor); }, 80ms, true},
      {"Ctrl+V cut short", false, 0ms, [&] { desk.keyboard().limit_next_batch(6); }, kCtrlVAt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(kEditor);
    desk.set_paste_fetch(c.fetch);
    c.script();
    shell.clear_trace();
    shell.clear_paste_notes();
    ASSERT_EQ(paste("Text", true, std::nullopt, c.auto_enter), "pasted");
    const auto notes_at_paste = shell.paste_notes();
    ASSERT_EQ(notes_at_paste.size(), 1u);
    EXPECT_TRUE(notes_at_paste[0].started);
    EXPECT_EQ(notes_at_paste[0].trace_size, 0u) << "told after the popup hid";
    shell.clear_trace();
    const std::size_t batches = desk.keyboard().batches().size();
    const auto start = desk.clock().now();
    ASSERT_EQ(desk.spawner().run_all(), 1u);

    const auto notes = shell.paste_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FALSE(notes[1].started);
    EXPECT_EQ(notes[1].at - start, c.ended);
    EXPECT_EQ(notes[1].trace_size, 0u) << "told after the popup came back";
    EXPECT_EQ(popup_visible(), c.popup_back);
    for (const auto& batch : desk.keyboard().batches() | std::views::drop(batches))
      EXPECT_LE(batch.at, notes[1].at) << "a key typed after the end";
    desk.foreground().refuse_set_foreground(kEditor, false);
    desk.foreground().activate(kEditor);
    desk.set_paste_fetch(0ms);
  }
}

TEST_F(PasteWorker, AFailedEnterIsOnlyLogged) {
  const struct {
    const char* name;
    std::function<void()> script;
    std::string log_line;
    std::size_t enter_batches;
  } cases[] = {
      {"short insert",
       [&] {
         desk.keyboard().limit_next_batch(7);
         desk.keyboard().limit_next_batch(1);
       },
       "SendInput did not deliver Enter to window 0x3a00007", 1},
      {"focus taken before Enter", [&] { desk.clock().after(200ms, [&] { desk.foreground().activate(kTerminal); }); },
       "window 0x3a00007 lost the focus before Enter; Enter was not sent", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    summon(kEditor);
    c.script();
    const std::size_t batches = desk.keyboard().batches().size();
    const std::size_t lines = log.lines().size();
    paste_and_run(/*auto_enter=*/true);
    const auto sent = desk.keyboard().batches();
    ASSERT_EQ(sent.size(), batches + 1 + c.enter_batches);
    EXPECT_EQ(sent[batches].events, kCtrlV);
    EXPECT_TRUE(shell.trace().empty());  // the popup stays hidden
    EXPECT_TRUE(shell.emitted().empty());
    ASSERT_EQ(log.lines().size(), lines + 1);
    EXPECT_EQ(log.lines().back(), "WARN|vellumo_lib::paste|" + c.log_line);
    desk.foreground().activate(kEditor);
  }
}

TEST_F(PasteWorker, AnUndeliverableFailureIsLogged) {
  desk.processes().set_own_level(kMediumLevel);
  desk.processes().set_process_level(kEditorProcess, kHighLevel);
  shell.fail("emit_to", "popup", "the page is gone");
  paste_and_run();
  EXPECT_EQ(log.lines().back(), "WARN|vellumo_lib::paste|couldn't tell the popup the paste failed: the page is gone");
  EXPECT_TRUE(shell.is_focused("popup").value_or(false));
}

// Own level, the window's process and what the desktop says about it.
struct ElevationCase {
  const char* name;
  std::optional<std::uint32_t> own;
  WindowId window;
  std::optional<ProcessLevel> process;  // none: not in the process table (cannot be opened)
  PasteTarget expected;
};

TEST(WindowElevation, ComparesTheTargetsLevelWithTheOwn) {
  const ElevationCase cases[] = {
      {"higher level", kMediumLevel, kEditor, ProcessLevel{ProcessAccess::Opened, kHighLevel}, PasteTarget::Elevated},
      {"same level", kMediumLevel, kEditor, ProcessLevel{ProcessAccess::Opened, kMediumLevel}, PasteTarget::Open},
      {"program elevated, target medium", kHighLevel, kEditor, ProcessLevel{ProcessAccess::Opened, kMediumLevel},
       PasteTarget::Open},
      {"compared unsigned", 0x1000, kEditor, ProcessLevel{ProcessAccess::Opened, 0x80000000u}, PasteTarget::Elevated},
      {"own level unknown (X11)", std::nullopt, kEditor, ProcessLevel{ProcessAccess::Opened, kHighLevel},
       PasteTarget::Open},
      {"query refused", kMediumLevel, kEditor, ProcessLevel{ProcessAccess::AccessDenied, std::nullopt},
       PasteTarget::Unreadable},
      {"level unreadable", kMediumLevel, kEditor, ProcessLevel{ProcessAccess::Opened, std::nullopt},
       PasteTarget::Unreadable},
      {"process gone: tried anyway", kMediumLevel, kEditor, std::nullopt, PasteTarget::Open},
      {"no window", kMediumLevel, platform::kNoWindow, ProcessLevel{ProcessAccess::Opened, kHighLevel},
       PasteTarget::Open},
      {"unknown process (0)", kMediumLevel, 0x999, ProcessLevel{ProcessAccess::Opened, kHighLevel}, PasteTarget::Open},
  };
  for (const ElevationCase& c : cases) {
    platform::sim::SimDesktop desk;
    desk.foreground().add_window(kEditor, kEditorProcess);
    desk.processes().set_own_level(c.own);
    if (c.process) desk.processes().set_process(kEditorProcess, *c.process);
    EXPECT_EQ(paste_target_name(window_elevation(desk, c.window)), paste_target_name(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace vellumo::paste::testing
