#pragma once
// A clock whose time moves only when the program sleeps or the test advances it.
// Every sleep is recorded, so a test reads the program's waits back exactly; timers
// let a test make something happen at a given virtual moment (a page answering
// 300 ms into a wait, another program releasing the clipboard) while the code under
// test sleeps through it.
//
// Safe from any thread; timers run on the thread whose sleep or advance reaches
// them, with the clock reading their due time, and with no lock held (a timer may
// sleep, advance or add timers itself).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.hpp"

namespace vellumo::platform::sim {

class VirtualClock final : public Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  // Starts at an arbitrary steady time, and at the wall time 2025-03-07 09:05:02 UTC.
  VirtualClock();

  SteadyTime now() const override;
  WallTime wall_now() const override;
  // Records the wait, then advances by it (a negative wait advances nothing).
  void sleep_for(std::chrono::nanoseconds duration) override;

  // Moves time forward without recording a wait; timers due on the way run.
  void advance(std::chrono::nanoseconds duration);
  // Moves forward to the next timer when it is due within `limit` and runs every
  // timer due at that moment; otherwise moves forward by `limit`. Returns how far
  // time moved. Nothing is recorded as a wait. This is how a simulated event loop
  // waits "until something happens or the time is up".
  std::chrono::nanoseconds advance_to_next_timer(std::chrono::nanoseconds limit);

  // Wall time is independent of steady time (both move on sleeps and advances); it
  // may be set backwards, as a user's clock can be.
  void set_wall(WallTime wall);

  // Runs `fn` once when time reaches `due` (at once on the next move when it lies in
  // the past). Timers due at the same moment run in the order they were added.
  void at(SteadyTime due, std::function<void()> fn);
  void after(std::chrono::nanoseconds delay, std::function<void()> fn);
  std::size_t pending_timers() const;

  // The recorded waits, in order.
  std::vector<std::chrono::nanoseconds> waits() const;
  std::chrono::nanoseconds total_waited() const;
  void clear_waits();

 private:
  struct Timer {
    SteadyTime due;
    std::uint64_t order;
    std::function<void()> fn;
  };
  void move_to(SteadyTime target);
  std::optional<Timer> pop_due(SteadyTime target);

  mutable std::mutex mutex_;
  SteadyTime now_;
  WallTime wall_;
  std::vector<std::chrono::nanoseconds> waits_;
  std::vector<Timer> timers_;
  std::uint64_t next_order_ = 0;
};

}  // namespace vellumo::platform::sim
