/*
 * Keeps a steady and a wall time that stand still until a sleep or an advance computes a target
 * and passes it to move_to. That loop takes due timers out one at a time through pop_due, which
 * sets the time to each timer's moment, and calls them between locks. One non-recursive mutex
 * guards the times, timers and recorded waits, so callers let go of it before move_to.
 */
#include "platform/sim/virtual_clock.hpp"

#include <algorithm>
#include <utility>

namespace vellumo::platform::sim {

using namespace std::chrono;

VirtualClock::VirtualClock()
    : now_(SteadyTime{} + hours(1)),
      wall_(sys_days{year{2025} / March / 7} + hours(9) + minutes(5) + seconds(2)) {}

VirtualClock::SteadyTime VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

VirtualClock::WallTime VirtualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

// The duration is recorded as given, negative ones included; only the target is clamped, so time
// never moves back.
void VirtualClock::sleep_for(nanoseconds duration) {
  SteadyTime target;
  {
    std::lock_guard lock(mutex_);
    waits_.push_back(duration);
    target = now_ + std::max(duration, nanoseconds::zero());
  }
  move_to(target);
}

void VirtualClock::advance(nanoseconds duration) {
  SteadyTime target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + std::max(duration, nanoseconds::zero());
  }
  move_to(target);
}

// With timers 30 ms and 50 ms away, a limit of 40 ms moves 30 ms, while a limit of 20 ms moves 20
// ms and runs nothing. An overdue timer makes the target now_, so it runs and the result can be
// zero. A timer that sleeps itself can push the result beyond the limit.
nanoseconds VirtualClock::advance_to_next_timer(nanoseconds limit) {
  SteadyTime start;
  SteadyTime target;
  {
    std::lock_guard lock(mutex_);
    start = now_;
    target = now_ + std::max(limit, nanoseconds::zero());
    for (const Timer& t : timers_) target = std::min(target, std::max(t.due, now_));
  }
  move_to(target);
  std::lock_guard lock(mutex_);
  return now_ - start;
}

void VirtualClock::set_wall(WallTime wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

void VirtualClock::at(SteadyTime due, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  timers_.push_back(Timer{due, next_order_++, std::move(fn)});
}

void VirtualClock::after(nanoseconds delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  timers_.push_back(Timer{now_ + std::max(delay, nanoseconds::zero()), next_order_++, std::move(fn)});
}

std::size_t VirtualClock::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

std::vector<nanoseconds> VirtualClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

nanoseconds VirtualClock::total_waited() const {
  std::lock_guard lock(mutex_);
  nanoseconds total{0};
  for (auto w : waits_) total += std::max(w, nanoseconds::zero());
  return total;
}

void VirtualClock::clear_waits() {
  std::lock_guard lock(mutex_);
  waits_.clear();
}

// The timer leaves the list before it runs, so a callback that moves time itself cannot meet it
// again.
std::optional<VirtualClock::Timer> VirtualClock::pop_due(SteadyTime target) {
  std::lock_guard lock(mutex_);
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->due > target) continue;
    if (best == timers_.end() || it->due < best->due || (it->due == best->due && it->order < best->order)) best = it;
  }
  if (best == timers_.end()) return std::nullopt;
  Timer t = std::move(*best);
  timers_.erase(best);
  // Time reads the timer's moment while it runs (never backwards).
  if (t.due > now_) {
    // Wall time moves by the same step, which keeps an offset made by set_wall.
    wall_ += duration_cast<WallTime::duration>(t.due - now_);
    now_ = t.due;
  }
  return t;
}

// Runs the timers due up to `target` in due order, then settles on `target`. A
// timer may itself move time past `target`; time never goes back.
void VirtualClock::move_to(SteadyTime target) {
  while (auto timer = pop_due(target)) timer->fn();
  std::lock_guard lock(mutex_);
  if (target > now_) {
    wall_ += duration_cast<WallTime::duration>(target - now_);
    now_ = target;
  }
}

}  // namespace vellumo::platform::sim
