#pragma once
// Time and waiting go through a Clock so that the simulated desktop can run every
// wait of the program (retry back-offs, paste timelines, watchdogs) instantly.
#include <chrono>

namespace vellumo::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for waits and time-outs.
  virtual std::chrono::steady_clock::time_point now() const = 0;
  // Wall time, for stamps written to files (pin times, quarantine names, log lines).
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The real clock of the process.
Clock& system_clock();

}  // namespace vellumo::platform
