#pragma once
// The keys the summoned window's page got during a summon, kept for a page whose
// process ends before the summon does. The toolkit loads the page again in a new
// process, and every key the old page had (a query half typed, the keys it held for
// the summon's reload, those on their way to it) went with it; keys typed while the
// new page loads would reach a page with no key gate yet, and be lost too. From the
// end of the page on, the shell holds the keys the window gets (it takes them before
// the page's view), and once the page is back it hands the whole record to it, in the
// order typed: the page, loaded into a window that shows, holds them for its first
// read of the library as a summon does, and the query is typed again.
//
// The keys go to the popup, not to the window below: they were typed for the popup's
// search, and an Enter among them typed into a terminal would run a command.
//
// A record runs from the window's show to its hide, and stops early once the page
// leaves (it asked to be hidden: what is typed then is for the window below, which the
// page hands it back). A command of the page that changes something (a paste, a save,
// a pin) starts it again empty: the keys before it did what they were typed for, and
// typed again they would do it twice. Commands that only read change nothing.
//
// A page not back within kBackLimit of its end is given up: the record is dropped and
// the caller closes the window, which gives the focus back. The keys are not typed
// into the window below, for the same reason as above; the user saw the popup go. A
// page still being loaded at that limit, or loaded and its process running, is slow
// (a machine busy with builds took over 5 s to start a web process and load it), not
// gone: the wait goes on while it works, up to kWorkingBackLimit.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/key_catch.hpp"

namespace vellumo::shell {

class KeyRecord {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Long enough for a new web process to start and load the page on a machine busy
  // with builds, short enough that a popup that never comes back does not sit there
  // taking keys.
  static constexpr std::chrono::milliseconds kBackLimit{5000};
  // How long a page found working at kBackLimit is waited for at most, from its end.
  static constexpr std::chrono::milliseconds kWorkingBackLimit{30000};
  // A popup kept open for long may take many keys with no command between them; past
  // this many the record no longer stands for what the page held, and only the keys
  // held while the page is down go to it.
  static constexpr std::size_t kMostKeys = 10000;

  // Whether the page's command `name` changes something (anything but a read).
  static bool changes_something(std::string_view name);

  // The window shows: a new record.
  void shown();
  // The window hid, or the page is leaving: nothing is recorded until it shows again.
  void ended();
  // The page called a command that changes something: the record starts again empty.
  void page_acted();

  // A key that reached the window, in the order typed: true when it is held here (the
  // page is down), false when it goes on to the page.
  bool key(const CaughtKey& key);

  // The page's process ended at `now`: keys are held from now on, until page_back or
  // at most kBackLimit.
  void page_ended(TimePoint now);
  bool holding() const { return back_by_.has_value(); }
  // When the page is given up; meaningful while holding.
  TimePoint back_by() const { return back_by_.value_or(TimePoint{}); }
  // The page is back and takes keys: the keys to hand it, in the order typed (none
  // when the window does not show). The hold ends; the keys handed over reach the
  // window again and are recorded then.
  std::vector<CaughtKey> page_back();
  // Past back_by(), the page was found loading or working at `now`: the hold goes on,
  // to be looked at again KeyCatch::kWorkingLook from now (true), unless
  // kWorkingBackLimit from the page's end has passed (false: the caller gives up).
  bool page_working(TimePoint now);
  // The page was not back in time: the hold ends, and the keys recorded (how many is
  // returned) go nowhere. The caller closes the window if it shows.
  std::size_t give_up();

 private:
  bool recording_ = false;
  bool whole_ = true;  // the record holds every key since it began
  std::optional<TimePoint> back_by_;
  TimePoint ended_at_{};  // while holding: when the page ended
  std::vector<CaughtKey> keys_;
};

}  // namespace vellumo::shell
