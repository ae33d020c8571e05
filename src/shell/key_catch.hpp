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
// is hidden or the shell stops, and at the latest kLimit after the press that began it:
// a window that never gets the focus must not keep the keyboard from the user. Ended so,
// the keys go back to the keyboard, typed again for the window in front.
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
// goes on at kMarkLimit after the page last moved, or, for a page found slow but
// working, at kSlowPageLimit at the latest.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// Of the keys given back ahead of a press of the hotkey, those typed for the window in
// front, in order: a modifier pressed among them and still down at the press was held
// across it (the hotkey's own Ctrl and Alt) and is the press's; its release comes among
// the press's keys. A plain key still down at the press (typed in rollover with the
// hotkey) is the window's, as typed.
std::vector<CaughtKey> typed_before_press(std::span<const CaughtKey> keys,
                                          const std::function<bool(std::uint32_t code)>& is_modifier);

class KeyCatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Long enough for a summon on a machine busy with a build (the focus comes within
  // 100 ms on an idle one), short enough that a window refused the focus gives the
  // keyboard back before the user wonders where it went.
  static constexpr std::chrono::milliseconds kLimit{1500};
  // Keys given back at the catch's limit wait this long at most for keys held among them
  // to come up, as keys given back after a hide do for the rest of their wait.
  static constexpr std::chrono::milliseconds kKeyUpLimit{500};
  // How long a press waits for the page to reach its mark, counted again from each key
  // the page takes meanwhile: no longer than a summon waits for the focus. A page that
  // takes no key in that time and does not run is hung or crashed, and the press (the
  // hotkey that hides the popup, above all) must not wait for it. A page merely slow (a machine busy with
  // builds took over a second a key) says that it took a key, and the press waits on,
  // where it would otherwise act on a popup the Escape ahead of it was about to close.
  static constexpr std::chrono::milliseconds kMarkLimit = kLimit;
  // A page that has taken no key for kMarkLimit may still be working: on a machine busy
  // with builds the popup's page took over 1.5 s to take an Escape and the mark behind
  // it, and the keys typed after the hotkey went to the window below. At the limit the
  // caller looks whether the page's process ran meanwhile (one that is stopped or
  // blocked does not) and whether WebKit still counts it responsive (one in an endless
  // script it does not, after a few seconds); if so the wait goes on, looked at again
  // every kWorkingLook, for at most kSlowPageLimit after the page last moved.
  static constexpr std::chrono::milliseconds kWorkingLook{250};
  static constexpr std::chrono::milliseconds kSlowPageLimit{4500};
  // The deadline of a wait on a page found working at `now`, which last moved (took a
  // key, or was sent its mark) at `moved`; nullopt once kSlowPageLimit has run out.
  static std::optional<TimePoint> working_page_deadline(TimePoint moved, TimePoint now);

  // A summoning press at `now`. True when a catch begins: the caller takes hold of
  // the keyboard.
  bool begin(TimePoint now);
  // The press that began the catch came over the window while it shows and has the
  // focus, found so at `now`: it waits for the mark the caller sends at once, for at
  // most kMarkLimit, ahead of every key caught so far. False when nothing is being
  // caught or a mark is awaited already.
  bool wait_behind_page(TimePoint now);
  // A press while catching: it acts after the keys caught so far have reached the page,
  // and the keys caught after it wait for it. False when nothing is being caught. Its
  // limit still counts from the press that began the catch.
  bool keep_press();
  bool catching() const { return catching_; }
  // The mark is on its way to the page, and a press waits for it.
  bool awaiting_mark() const { return catching_ && awaiting_mark_; }
  // The page reached mark number `mark` at `now` (nullopt: it did not say which): true
  // when that is the mark a press waits for, which acts now; the catch goes on for the
  // summon it may make, for at most kLimit from now. The answer to an earlier mark (one
  // whose wait ended at its limit) or an answer without a number counts for nothing.
  bool reach_mark(std::optional<std::uint32_t> mark, TimePoint now);
  // The caller sends a mark at `now`, for the press that waits (after wait_behind_page,
  // or a hand-over that awaits one): its number, from 1 to kMarkNumbers, then from 1
  // again. The catch ends by itself kMarkLimit from now at the earliest.
  std::uint32_t mark_sent(TimePoint now);
  // The number of a mark the caller sends for its own ends (no press waits for it).
  std::uint32_t number_mark() { return marks_sent_++ % kMarkNumbers + 1; }
  // How many marks are told apart. Each mark carries its number (mark_character), so a
  // mark the page never took, or a key the page took for one, costs no more than the
  // wait of the press it belongs to: the next mark is known by its own number, not by a
  // count either side could lose.
  static constexpr std::uint32_t kMarkNumbers = 0x18ff;
  // The character a mark numbered `mark` types: one of Unicode's private use area,
  // which no keyboard map of the desktop's types and the page reads back from the key.
  static constexpr char32_t mark_character(std::uint32_t mark) { return kFirstMarkCharacter + mark; }
  static constexpr char32_t kFirstMarkCharacter = 0xe000;
  // The page that was to answer is gone (its process ended, a new page took its place):
  // a press waiting for a mark acts now (true then), as the mark can no longer come.
  bool page_lost(TimePoint now);
  // The page took a key at `now`: while a mark is awaited it is on its way through the
  // keys ahead of the mark, and the wait ends kMarkLimit from now at the earliest (true
  // then: the caller sets its timer again).
  bool page_moved(TimePoint now);
  // The wait for the mark ran out at `now` (expired) with the page found working: it
  // goes on (true; see working_page_deadline), or not (false: the caller ends the catch).
  bool page_working(TimePoint now);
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
  // Whether `key`, taken while catching, lets go of a key the catch never saw go down:
  // one held since before the press. Such a key went down in the window in front, and,
  // unless it is the hotkey's own modifier (which the caller tells apart), its release
  // is that window's too: the keyboard held for the summon is all that keeps it from it.
  bool releases_earlier_press(const CaughtKey& key) const;

  // The window has the focus: the keys to hand to it in the order typed, up to the
  // first press yet to act. With no press waiting the catch ends; otherwise it goes on,
  // awaiting the mark the caller sends behind these keys. While a mark is awaited,
  // nothing. A release whose press was not caught (the hotkey's own modifiers let go
  // after the press, a key held since before it) is left out: the window never saw that
  // key go down.
  std::vector<CaughtKey> hand_over();

  // The catch ends (the window was hidden, the shell stops, the limit came): the keys it
  // held, in the order typed, to give back to the keyboard. Presses yet to act are the
  // caller's to act on.
  std::vector<CaughtKey> end();

  // Whether the catch has run to its limit at `now` (then the caller ends it).
  bool expired(TimePoint now) const { return catching_ && now >= deadline_; }
  // The press that began the catch acts only at `now`, having waited behind keys that
  // went back first (a paste's among them): the window it summons gets kLimit from here.
  void press_acts(TimePoint now);

 private:
  bool catching_ = false;
  bool awaiting_mark_ = false;
  std::uint32_t marks_sent_ = 0;
  std::uint32_t awaited_mark_ = 0;  // while awaiting_mark_
  TimePoint deadline_{};
  TimePoint page_moved_{};  // while awaiting_mark_: when the mark was sent or the page last took a key
  std::vector<CaughtKey> keys_;
  // For each press yet to act, in order: how many of keys_ were typed before it.
  std::vector<std::size_t> presses_;
  // Keys whose press was handed over and not yet let go.
  std::vector<std::uint32_t> down_;
};

}  // namespace vellumo::shell
