#pragma once
// Threads go through a Spawner so that tests run the program's workers (paste
// worker, manager build and release, quit watchdog, update checker) on demand on
// the test's own thread, against the virtual clock.
//
// Threading: safe from any thread.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vellumo::platform {

class Spawner {
 public:
  virtual ~Spawner() = default;
  // Starts `job` on a detached thread named `name` (cut to the 15 bytes a thread
  // name may hold); false when no thread could be started. A job that throws ends
  // its thread with an error log line naming the thread, never the exception text.
  virtual bool spawn(std::string name, std::function<void()> job) = 0;
  // Runs `job` on a new thread with the given stack size and waits for it. True
  // when the job returned, false when it threw (caught at the thread's edge and
  // logged like a spawned job); the error is the system's text when no thread
  // could be started.
  virtual std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                                      std::function<void()> job) = 0;
};

// Real detached threads.
Spawner& system_spawner();

}  // namespace vellumo::platform
