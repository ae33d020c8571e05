#pragma once
// Threads go through a Spawner so that tests run the program's workers (paste
// worker, manager build and release, quit watchdog, update checker) on demand on
// the test's own thread, against the virtual clock. The spawner owns the threads it
// starts: stop_and_join cuts their waits short and joins them, so that none outlives
// the state it was handed.
//
// Threading: safe from any thread; stop_and_join from none of the spawner's own.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.hpp"

namespace vellumo::platform {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts `job` on a thread named `name` (cut to the 15 bytes a thread name may
  // hold); false when no thread could be started, or once stop_and_join was called.
  // A job that throws ends its thread with an error log line naming the thread,
  // never the exception text.
  virtual bool spawn(std::string name, std::function<void()> job) = 0;
  // Runs `job` on a new thread with the given stack size and waits for it. True
  // when the job returned, false when it threw (caught at the thread's edge and
  // logged like a spawned job); the error is the system's text when no thread
  // could be started.
  virtual std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                                      std::function<void()> job) = 0;

  // The jobs' waits go through this (clock.sleep_unless_stopped(d, stop_signal())),
  // so that stop_and_join does not wait out their delays.
  virtual StopSignal& stop_signal() = 0;
  // Requests the stop, refuses further spawns and waits for every thread spawn
  // started. A job cut short ends without doing what it waited for.
  virtual void stop_and_join() = 0;
};

// Real threads, joined by stop_and_join or at the latest by the destructor.
std::unique_ptr<Spawner> new_system_spawner();

}  // namespace vellumo::platform
