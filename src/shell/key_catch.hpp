#pragma once
// The keys typed between a press of the summoning hotkey and the moment the window it
// summons takes the keyboard focus. The window manager hands the focus over some tens
// of milliseconds after the press; a person who knows the program types on at once,
// and those first keys would land in the window below, in the user's document. The
// desktop shell catches every key from the press on (on X11 with a keyboard grab) and
// hands what it caught to the summoned window once that has the focus, in the order
// typed, ahead of every later key.
//
// The catch ends when the window takes the focus (the keys are handed over), when it
// is hidden or the shell stops (the keys go nowhere: the window they were typed for is
// gone), and at the latest kLimit after the press that began it: a window that never
// gets the focus must not keep the keyboard from the user.
//
// A press over the window while it shows and has the focus (the press that hides it)
// is not acted on at once: keys typed just before it may still be on their way to the
// window's page, an Escape among them, and the press means what it means after those
// keys. The shell sends a mark behind them through the page's own key queue and holds
// the press until the page reaches the mark; the keys typed meanwhile are caught. A hide
// in that time is the page's own (its Escape): the catch goes on, for the summon the
// press then makes. The press goes on at the latest at kLimit.
#include <chrono>
#include <cstdint>
#include <vector>

namespace vellumo::shell {

// One key event as the desktop reported it: the key, the modifier state it came with
// and the desktop's time stamp, all in the desktop's own terms.
struct CaughtKey {
  bool press = true;
  std::uint32_t code = 0;
  std::uint32_t state = 0;
  std::uint32_t time = 0;

  friend bool operator==(const CaughtKey&, const CaughtKey&) = default;
};

class KeyCatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Long enough for a summon on a machine busy with a build (the focus comes within
  // 100 ms on an idle one), short enough that a window refused the focus gives the
  // keyboard back before the user wonders where it went.
  static constexpr std::chrono::milliseconds kLimit{1500};

  // A summoning press at `now`. True when a catch begins: the caller takes hold of
  // the keyboard. A press while catching changes nothing (its limit still counts
  // from the first).
  bool begin(TimePoint now);
  // A press over the window while it shows and has the focus, at `now`: a catch begins
  // and the press waits for the page's mark. False while catching (nothing changes).
  bool begin_behind_page(TimePoint now);
  bool catching() const { return catching_; }
  // The press is waiting for the page to reach the mark.
  bool awaiting_mark() const { return catching_ && awaiting_mark_; }
  // The page reached the mark at `now`: true when a press was waiting for it, which
  // goes on now; the catch goes on too, until the window takes the focus or hides, for
  // at most kLimit from now (the summon the press may make gets its own time).
  bool reach_mark(TimePoint now);
  // Whether a hide of the window leaves the catch alone: the page hid it while the
  // press waits (its Escape), and the press is yet to act.
  bool outlasts_hide() const { return awaiting_mark(); }
  // When the catch ends by itself; meaningful while catching.
  TimePoint deadline() const { return deadline_; }

  // A key taken from the keyboard while catching, kept in order. False when nothing
  // is being caught: the key is not this catch's.
  bool keep(const CaughtKey& key);

  // The window took the focus: the catch ends, and the keys to hand to it in the order
  // typed. A release whose press was not caught (the hotkey's own modifiers let go
  // after the press, a key held since before it) is left out: the window never saw
  // that key go down.
  std::vector<CaughtKey> hand_over();

  // The window was hidden or the shell stops: the catch ends and its keys are dropped;
  // how many presses were.
  std::size_t drop();

  // Whether the catch has run to its limit at `now` (then the caller drops it).
  bool expired(TimePoint now) const { return catching_ && now >= deadline_; }

 private:
  bool catching_ = false;
  bool awaiting_mark_ = false;
  TimePoint deadline_{};
  std::vector<CaughtKey> keys_;
};

}  // namespace vellumo::shell
