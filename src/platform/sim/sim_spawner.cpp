#include "platform/sim/sim_spawner.hpp"

#include <utility>

namespace vellumo::platform::sim {

bool SimSpawner::spawn(std::string name, std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  if (failing_ > 0) {
    --failing_;
    return false;
  }
  started_.push_back(name);
  queue_.push_back(Job{std::move(name), std::move(job)});
  return true;
}

std::expected<bool, std::string> SimSpawner::run_joined(std::string name, std::size_t stack_bytes,
                                                        std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (failing_ > 0) {
      --failing_;
      return std::unexpected(std::string("Resource temporarily unavailable"));
    }
    started_.push_back(name);
    stacks_.push_back(stack_bytes);
  }
  const std::size_t before = threw().size();
  run_guarded(Job{std::move(name), std::move(job)});
  return threw().size() == before;
}

void SimSpawner::stop_and_join() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.request_stop();
}

void SimSpawner::fail_spawns(int count) {
  std::lock_guard lock(mutex_);
  failing_ = count;
}

void SimSpawner::run_guarded(const Job& job) {
  try {
    job.fn();
  } catch (...) {
    std::lock_guard lock(mutex_);
    threw_.push_back(job.name);
  }
}

bool SimSpawner::run_next() {
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    job = std::move(queue_.front());
    queue_.pop_front();
  }
  run_guarded(job);
  return true;
}

std::size_t SimSpawner::run_all() {
  std::size_t ran = 0;
  while (run_next()) ++ran;
  return ran;
}

std::size_t SimSpawner::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::vector<std::string> SimSpawner::pending_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& j : queue_) out.push_back(j.name);
  return out;
}

std::vector<std::string> SimSpawner::started_names() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::vector<std::string> SimSpawner::threw() const {
  std::lock_guard lock(mutex_);
  return threw_;
}

std::vector<std::size_t> SimSpawner::joined_stack_sizes() const {
  std::lock_guard lock(mutex_);
  return stacks_;
}

}  // namespace vellumo::platform::sim
