/*
 * Supplies real time and waits that a stop request can cut short; the flag, guarded by the mutex,
 * is never cleared, so later waits return at once.
 */
#include "platform/clock.hpp"

#include <thread>

namespace vellumo::platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, StopSignal& stop) override {
    return stop.wait_for(duration);
  }
};

}  // namespace

void StopSignal::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopped_cv_.notify_all();
}

bool StopSignal::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool StopSignal::wait_for(std::chrono::nanoseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping and after each wake, so spurious wakes don't end the
  // wait; a stop 1 s into 5 s gives false.
  return !stopped_cv_.wait_for(lock, duration, [this] { return stopped_; });
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vellumo::platform
