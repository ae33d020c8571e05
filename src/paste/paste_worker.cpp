#include "paste/paste_worker.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "events/events.hpp"
#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/log.hpp"
#include "platform/toast.hpp"
#include "platform/window_name.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"

namespace vellumo::paste {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogTarget = "vellumo_lib::paste";

// The popup must be gone and the target's window manager must have settled before the
// focus is handed back; the target then needs a moment to take it before the keys.
constexpr auto kBeforeFocus = 80ms;
constexpr auto kBeforeKeys = 80ms;
// Enter follows once the target has pasted, or it would submit a half-pasted text.
constexpr auto kBeforeEnter = 120ms;
// A target the machine's load holds back fetches the text later than that: Enter then
// waits for the fetch (the text reaches the target ahead of any key sent after it),
// looking every kFetchPoll, and is left out when none came this long after Ctrl+V.
constexpr auto kFetchLimit = 2s;
constexpr auto kFetchPoll = 10ms;

constexpr std::array<platform::KeyEvent, 2> kEnter{{
    {platform::vk::kEnter, false},
    {platform::vk::kEnter, true},
}};

std::string window_text(platform::WindowId window) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, window, 16).ptr;
  return "0x" + std::string(digits, end);
}

void warn(std::string_view text) { platform::log::warn(kLogTarget, text); }

// The focus can move between the hand-back and the keys (the user clicks elsewhere, a
// dialog pops up); the keys then go to that window, and the clipboard may hold the
// user's private text. Only the target gets them.
bool target_has_focus(platform::Desktop& desktop, platform::WindowId target) {
  return desktop.foreground().foreground_window() == target;
}

enum class Fetch { Done, None, Stopped };

// The fetches of the text by the target's own program: a clipboard manager that fetches
// the new text too, held back by the same load as the target, must not let Enter go
// before the target has it.
struct TargetFetches {
  platform::Selection selection;
  platform::WindowId window;
  platform::ProcessId process;

  std::optional<std::uint64_t> count(platform::Desktop& desktop) const {
    return desktop.clipboard().text_fetched_by(selection, window, process);
  }
};

// Waits until the target fetched the text after `before` (the count when the keys were
// sent) or kFetchLimit after `sent`. Where the clipboard cannot tell, or another
// program took the selection over (a clipboard manager then answers the target), it
// counts as fetched, as it did before Enter waited for it.
Fetch wait_for_fetch(platform::Desktop& desktop, platform::Clock& clock, platform::StopSignal& stop,
                     const TargetFetches& target, std::optional<std::uint64_t> before,
                     std::chrono::steady_clock::time_point sent) {
  for (;;) {
    const std::optional<std::uint64_t> now = target.count(desktop);
    if (!before || !now || *now > *before) return Fetch::Done;
    if (clock.now() - sent >= kFetchLimit) return Fetch::None;
    if (!clock.sleep_unless_stopped(kFetchPoll, stop)) return Fetch::Stopped;
  }
}

// The user sees the text pasted and not sent: the notice says so where they look.
void tell_enter_left_out(const state::AppHandle& app, platform::WindowId target) {
  platform::Desktop& desktop = app.desktop();
  const std::string name = platform::window_name(desktop.foreground(), target).value_or(std::string());
  auto shown = platform::show_toast(desktop.toasts(), app.clock(), app.identity().identifier,
                                    std::string(kEnterLeftOutTitle), enter_left_out_text(name), nullptr);
  if (!shown) warn("couldn't show that Enter was not pressed: " + shown.error());
}

// Tells the shell once that the paste types nothing more.
class PasteFinish {
 public:
  explicit PasteFinish(shell::Shell& shell) : shell_(shell) {}
  ~PasteFinish() { now(); }
  PasteFinish(const PasteFinish&) = delete;
  PasteFinish& operator=(const PasteFinish&) = delete;
  void now() {
    if (!std::exchange(done_, true)) shell_.paste_finished();
  }

 private:
  shell::Shell& shell_;
  bool done_ = false;
};

}  // namespace

std::string enter_left_out_text(std::string_view window_name) {
  const std::string window = window_name.empty() ? "The window" : "“" + std::string(window_name) + "”";
  return window + " had not taken the prompt 2 seconds after the paste, so Enter was not pressed there. "
                  "Check the text and press Enter yourself.";
}

std::string_view paste_target_name(PasteTarget target) {
  switch (target) {
    case PasteTarget::Open:
      return "Open";
    case PasteTarget::Elevated:
      return "Elevated";
    case PasteTarget::Unreadable:
      return "Unreadable";
  }
  return "Open";
}

PasteTarget window_elevation(platform::Desktop& desktop, platform::WindowId window) {
  platform::Processes& processes = desktop.processes();
  const std::optional<std::uint32_t> own = processes.own_integrity_level();
  if (window == platform::kNoWindow || !own) return PasteTarget::Open;
  const platform::ProcessId process = desktop.foreground().window_process_id(window);
  if (process == 0) return PasteTarget::Open;
  const platform::ProcessLevel level = processes.process_integrity_level(process);
  switch (level.access) {
    case platform::ProcessAccess::AccessDenied:
      return PasteTarget::Unreadable;
    case platform::ProcessAccess::Failed:
      return PasteTarget::Open;
    case platform::ProcessAccess::Opened:
      break;
  }
  if (!level.level) return PasteTarget::Unreadable;
  return *level.level > *own ? PasteTarget::Elevated : PasteTarget::Open;
}

void notify_paste_failed(const state::AppHandle& app, std::string_view sentence) {
  shell::Shell& shell = app.shell();
  // Shown and focused first, so the page is on screen when it reacts to the event.
  if (shell.has_window(state::kPopupWindow)) {
    (void)shell.show(state::kPopupWindow);
    (void)shell.set_focus(state::kPopupWindow);
  }
  if (auto sent = events::emit_paste_failed(app, sentence); !sent)
    warn("couldn't tell the popup the paste failed: " + sent.error());
}

void paste_thread(const PasteStart& start) {
  const state::AppHandle& app = start.app;
  platform::Desktop& desktop = app.desktop();
  platform::Clock& clock = app.clock();
  platform::StopSignal& stop = desktop.spawner().stop_signal();
  const std::string window = window_text(start.target);
  // However the worker ends, the keys held since the pick go on; on a failure before the
  // popup comes back, to the window that has the focus then.
  PasteFinish finish{app.shell()};
  const auto fail = [&](std::string_view sentence) {
    finish.now();
    notify_paste_failed(app, sentence);
  };

  // Each wait is cut short when the program ends; the paste is then dropped.
  if (!clock.sleep_unless_stopped(kBeforeFocus, stop)) return;

  if (const PasteTarget target = window_elevation(desktop, start.target); target != PasteTarget::Open) {
    warn("window " + window + " won't take input (" + std::string(paste_target_name(target)) +
         "); the paste was not sent");
    fail(target == PasteTarget::Elevated ? kElevatedPasteSentence : kPasteFailedSentence);
    return;
  }

  if (start.target == platform::kNoWindow || !desktop.foreground().set_foreground(start.target)) {
    warn("SetForegroundWindow refused window " + window + "; the paste was not sent");
    fail(kPasteFailedSentence);
    return;
  }

  if (!clock.sleep_unless_stopped(kBeforeKeys, stop)) return;

  const std::string keys(start.keys.name);
  if (!target_has_focus(desktop, start.target)) {
    warn("window " + window + " lost the focus before " + keys + "; the paste was not sent");
    fail(kPasteFailedSentence);
    return;
  }
  const TargetFetches fetches{start.keys.selection, start.target,
                              desktop.foreground().window_process_id(start.target)};
  const std::optional<std::uint64_t> fetched_before = fetches.count(desktop);
  const auto sent = clock.now();
  if (desktop.keyboard().send_keys(start.keys.events) < start.keys.events.size()) {
    warn("SendInput did not deliver " + keys + " to window " + window);
    fail(kPasteFailedSentence);
    return;
  }

  // Keys typed after the pick follow once the target has the text: typed before, they
  // would land ahead of it in the field.
  if (!start.auto_enter) {
    (void)wait_for_fetch(desktop, clock, stop, fetches, fetched_before, sent);
    return;
  }
  if (!clock.sleep_unless_stopped(kBeforeEnter, stop)) return;
  switch (wait_for_fetch(desktop, clock, stop, fetches, fetched_before, sent)) {
    case Fetch::Done:
      break;
    case Fetch::None:
      warn("window " + window + " had not fetched the text 2 s after " + keys + "; Enter was not sent");
      finish.now();
      tell_enter_left_out(app, start.target);
      return;
    case Fetch::Stopped:
      return;
  }
  // A failed Enter leaves the pasted text in place; the popup does not come back.
  if (!target_has_focus(desktop, start.target)) {
    warn("window " + window + " lost the focus before Enter; Enter was not sent");
    return;
  }
  if (desktop.keyboard().send_keys(kEnter) < kEnter.size()) warn("SendInput did not deliver Enter to window " + window);
}

}  // namespace vellumo::paste
