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
// A press of the hotkey is not always acted on at once: keys typed just before it may
// still be on their way to the window's page, an Escape among them, and the press
// means what it means after those keys. A press over the window while it shows and has
// the focus (the press that hides it) and a press while catching (typed among the
// caught keys, before the window had the focus) both wait: the keys typed before such
// a press are handed over, the shell sends a mark behind them through the page's own
// key queue, and the press acts once the page has reached the mark. The keys typed
// after the press are caught meanwhile, for the summon it may make. A hide while a
// press is yet to act is the page's own (its Escape): the catch goes on. The press
// goes on at the latest at kLimit.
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
  // How long a press waits for the page to reach its mark, counted again from each key
  // the page takes meanwhile. The page takes the keys ahead of the mark one at a time,
  // and on a machine busy with builds a dozen of them took over eight seconds: a press
  // that went on then acted on the popup before the Escape ahead of it had closed it.
  // The popup had the focus, so the keys typed meanwhile were the popup's anyway; a page
  // that stops answering still lets the keyboard go.
  static constexpr std::chrono::milliseconds kMarkLimit{8000};

  // A summoning press at `now`. True when a catch begins: the caller takes hold of
  // the keyboard.
  bool begin(TimePoint now);
  // A press over the window while it shows and has the focus, at `now`: a catch begins
  // behind the press, which waits for the mark the caller sends at once, for at most
  // kMarkLimit. False while catching (see keep_press).
  bool begin_behind_page(TimePoint now);
  // A press while catching: it acts after the keys caught so far have reached the page,
  // and the keys caught after it wait for it. False when nothing is being caught. Its
  // limit still counts from the press that began the catch.
  bool keep_press();
  bool catching() const { return catching_; }
  // The mark is on its way to the page, and a press waits for it.
  bool awaiting_mark() const { return catching_ && awaiting_mark_; }
  // The page reached the mark at `now`: true when a press was waiting for it, which
  // acts now; the catch goes on for the summon it may make, for at most kLimit from now.
  bool reach_mark(TimePoint now);
  // The caller sent the mark at `now` (after a hand-over that awaits one): the catch
  // ends by itself kMarkLimit from now at the earliest.
  void mark_sent(TimePoint now);
  // The page took a key at `now`: while a mark is awaited it is on its way through the
  // keys ahead of the mark, and the wait ends kMarkLimit from now at the earliest (true
  // then: the caller sets its timer again).
  bool page_moved(TimePoint now);
  // Whether a hide of the window leaves the catch alone: a press is yet to act, and the
  // hide is the page's own, asked for by a key typed before that press.
  bool outlasts_hide() const { return catching_ && !presses_.empty(); }
  // The window hid while a press is yet to act and no mark is on its way: the keys
  // typed before that press go nowhere, and the press acts now (true then); the catch
  // goes on for the summon it may make, for at most kLimit from `now`.
  bool press_acts_on_hide(TimePoint now);
  // When the catch ends by itself; meaningful while catching.
  TimePoint deadline() const { return deadline_; }

  // A key taken from the keyboard while catching, kept in order. False when nothing
  // is being caught: the key is not this catch's.
  bool keep(const CaughtKey& key);

  // The window has the focus: the keys to hand to it in the order typed, up to the
  // first press yet to act. With no press waiting the catch ends; otherwise it goes on,
  // awaiting the mark the caller sends behind these keys. While a mark is awaited,
  // nothing. A release whose press was not caught (the hotkey's own modifiers let go
  // after the press, a key held since before it) is left out: the window never saw that
  // key go down.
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
  // For each press yet to act, in order: how many of keys_ were typed before it.
  std::vector<std::size_t> presses_;
  // Keys whose press was handed over and not yet let go.
  std::vector<std::uint32_t> down_;
};

}  // namespace vellumo::shell
