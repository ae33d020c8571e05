#pragma once
// Time and waiting go through a Clock so that the simulated desktop can run every
// wait of the program (retry back-offs, paste timelines, watchdogs) instantly.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vellumo::platform {

// A request to stop, which cuts waits short: the program's threads wait through it
// (Clock::sleep_unless_stopped), so that ending the program never sits out a
// watchdog's or a timer's delay. Safe from any thread; a request is never taken back.
class StopSignal {
 public:
  void request_stop();
  bool stop_requested() const;
  // Waits `duration` of real time unless a stop is requested first; false then.
  bool wait_for(std::chrono::nanoseconds duration);

 private:
  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for waits and time-outs.
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Wall time, for stamps written to files (pin times, quarantine names, log lines).
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  // Sleeps like sleep_for, cut short once `stop` is requested; false when it was
  // (before or during the wait). This default suits clocks whose sleeps take no real
  // time: it only looks at the request around the sleep.
  virtual bool sleep_unless_stopped(std::chrono::nanoseconds duration, StopSignal& stop) {
    if (stop.stop_requested()) return false;
    sleep_for(duration);
    return !stop.stop_requested();
  }
};

// The real clock of the process.
Clock& system_clock();

}  // namespace vellumo::platform
