#pragma once
// Threads as queued jobs: spawn() only queues; the test runs the jobs on its own
// thread when it chooses (against the virtual clock), so a worker's waits and its
// interleaving with the main thread are deterministic. run_joined runs at once.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spawner.hpp"

namespace vellumo::platform::sim {

class SimSpawner final : public Spawner {
 public:
  bool spawn(std::string name, std::function<void()> job) override;
  std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                              std::function<void()> job) override;
  StopSignal& stop_signal() override { return stop_; }
  // Requests the stop and refuses further spawns; queued jobs stay for the test,
  // and their waits then end at once.
  void stop_and_join() override;
  bool stopped() const { return stop_.stop_requested(); }

  // The next `count` spawns (and joined runs) fail to start a thread.
  void fail_spawns(int count);

  // Runs the oldest queued job; false when none is queued.
  bool run_next();
  // Runs queued jobs, including those they queue, until none is left; returns how many ran.
  std::size_t run_all();
  std::size_t pending() const;
  std::vector<std::string> pending_names() const;
  // Every job ever started (queued or joined), in order.
  std::vector<std::string> started_names() const;
  // Jobs that ended with an exception (caught here, as at a real thread's edge).
  std::vector<std::string> threw() const;
  std::vector<std::size_t> joined_stack_sizes() const;

 private:
  struct Job {
    std::string name;
    std::function<void()> fn;
  };
  void run_guarded(const Job& job);

  mutable std::mutex mutex_;
  std::deque<Job> queue_;
  int failing_ = 0;
  std::vector<std::string> started_;
  std::vector<std::string> threw_;
  std::vector<std::size_t> stacks_;
  bool stopping_ = false;
  StopSignal stop_;
};

}  // namespace vellumo::platform::sim
