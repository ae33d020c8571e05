#include "platform/sim/stepped_clock.hpp"

#include <algorithm>
#include <utility>

namespace vellumo::platform::sim {
namespace {

using namespace std::chrono;

// The name of the worker on this thread; empty on threads the clock does not follow.
thread_local std::string tl_worker_name;
thread_local const SteppedClock* tl_worker_clock = nullptr;

}  // namespace

SteppedClock::SteppedClock()
    : now_(SteadyTime{} + hours(1)),
      wall_(sys_days{year{2025} / March / 7} + hours(9) + minutes(5) + seconds(2)) {}

SteppedClock::SteadyTime SteppedClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

SteppedClock::WallTime SteppedClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void SteppedClock::move_to_locked(SteadyTime target) {
  if (target <= now_) return;
  wall_ += duration_cast<system_clock::duration>(target - now_);
  now_ = target;
}

void SteppedClock::sleep_for(nanoseconds duration) {
  duration = std::max(duration, nanoseconds::zero());
  std::unique_lock lock(mutex_);
  if (tl_worker_clock != this) {
    move_to_locked(now_ + duration);
    return;
  }
  auto woken = std::make_shared<bool>(false);
  sleepers_.push_back(Sleeper{now_ + duration, next_order_++, tl_worker_name, woken});
  --running_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return *woken; });
}

bool SteppedClock::run_until(std::unique_lock<std::mutex>& lock, SteadyTime target, milliseconds limit) {
  for (;;) {
    if (!changed_.wait_for(lock, limit, [&] { return running_ == 0; })) return false;
    auto next = std::min_element(sleepers_.begin(), sleepers_.end(), [](const Sleeper& a, const Sleeper& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == sleepers_.end() || next->due > std::max(target, now_)) break;
    move_to_locked(next->due);
    *next->woken = true;
    sleepers_.erase(next);
    ++running_;
    changed_.notify_all();
  }
  move_to_locked(target);
  return true;
}

bool SteppedClock::settle(milliseconds limit) {
  std::unique_lock lock(mutex_);
  return run_until(lock, now_, limit);
}

bool SteppedClock::advance(nanoseconds duration, milliseconds limit) {
  std::unique_lock lock(mutex_);
  return run_until(lock, now_ + std::max(duration, nanoseconds::zero()), limit);
}

void SteppedClock::set_wall(WallTime wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

std::size_t SteppedClock::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

std::vector<std::string> SteppedClock::sleepers() const {
  std::lock_guard lock(mutex_);
  std::vector<Sleeper> due = sleepers_;
  std::sort(due.begin(), due.end(),
            [](const Sleeper& a, const Sleeper& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
  std::vector<std::string> out;
  for (const Sleeper& s : due) {
    out.push_back(s.name + " " + std::to_string(duration_cast<milliseconds>(s.due - now_).count()) + "ms");
  }
  return out;
}

std::shared_ptr<bool> SteppedClock::worker_queued(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++workers_;
  auto turn = std::make_shared<bool>(false);
  sleepers_.push_back(Sleeper{now_, next_order_++, name, turn});
  return turn;
}

void SteppedClock::worker_not_started(const std::shared_ptr<bool>& turn) {
  std::lock_guard lock(mutex_);
  --workers_;
  std::erase_if(sleepers_, [&](const Sleeper& s) { return s.woken == turn; });
  changed_.notify_all();
}

void SteppedClock::wait_for_turn(const std::shared_ptr<bool>& turn) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return *turn; });
}

void SteppedClock::worker_ended() {
  std::lock_guard lock(mutex_);
  --workers_;
  --running_;
  changed_.notify_all();
}

SteppedSpawner::~SteppedSpawner() {
  std::lock_guard lock(clock_->mutex_);
  if (clock_->workers_ > 0) (void)inner_.release();
}

bool SteppedSpawner::spawn(std::string name, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    started_.push_back(name);
  }
  // Queued before the thread exists, so the next settle() starts it, in spawn order.
  auto turn = clock_->worker_queued(name);
  struct Ended {
    SteppedClock* clock;
    ~Ended() { clock->worker_ended(); }
  };
  const bool started = inner_->spawn(name, [clock = clock_, name, turn, job = std::move(job)] {
    clock->wait_for_turn(turn);
    Ended ended{clock};
    tl_worker_clock = clock;
    tl_worker_name = name;
    job();
  });
  if (!started) clock_->worker_not_started(turn);
  return started;
}

std::expected<bool, std::string> SteppedSpawner::run_joined(std::string name, std::size_t stack_bytes,
                                                            std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    started_.push_back(name);
  }
  return inner_->run_joined(std::move(name), stack_bytes, std::move(job));
}

std::vector<std::string> SteppedSpawner::started_names() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace vellumo::platform::sim
