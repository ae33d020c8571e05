/*
 * Runs jobs on real threads, either tracked for a later join (spawn) or waited for on the spot
 * (run_joined). Both name the thread and go through run_guarded, which turns an exception into a
 * log line. spawn keeps each thread with a flag set once its job has ended; later spawns join the
 * flagged threads, and stop_and_join takes the rest.
 */
#include "platform/spawner.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/system_error.hpp"

namespace vellumo::platform {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib";

// Thread names are limited to 15 bytes plus the terminator on Linux.
void name_this_thread(const std::string& name) {
  // pthread_setname_np refuses a longer name with an error instead of cutting it.
  const std::string cut = name.substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

// The thread's edge: nothing escapes a job, and the exception text (which may
// quote prompt text) is never logged, only which thread ended.
bool run_guarded(const std::string& name, const std::function<void()>& job) {
  try {
    job();
    return true;
  } catch (...) {
    log::error(kLogTarget, "thread '" + (name.empty() ? std::string("unnamed") : name) +
                               "' ended with an exception (message left out)");
    return false;
  }
}

// Lives on run_joined's stack and reaches the thread by address, which holds because run_joined
// joins the thread before it reads completed and returns.
struct JoinedJob {
  std::string name;
  std::function<void()> job;
  bool completed = false;
};

void* joined_entry(void* arg) {
  auto* j = static_cast<JoinedJob*>(arg);
  name_this_thread(j->name);
  j->completed = run_guarded(j->name, j->job);
  return nullptr;
}

class SystemSpawner final : public Spawner {
 public:
  ~SystemSpawner() override { stop_and_join(); }

  bool spawn(std::string name, std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    // Read under the same lock that stop_and_join sets it under, so no thread joins the list after
    // it was taken.
    if (stopping_) return false;
    join_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      std::thread t([name = std::move(name), job = std::move(job), done] {
        name_this_thread(name);
        run_guarded(name, job);
        // Set after the job, so join_finished waits at most for the thread's exit, not for a
        // running job.
        done->store(true);
      });
      workers_.push_back(Worker{std::move(t), std::move(done)});
      return true;
    } catch (...) {
      return false;
    }
  }

  StopSignal& stop_signal() override { return stop_; }

  void stop_and_join() override {
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Taken out under the lock but joined without it: a job that calls spawn meanwhile gets
      // false instead of blocking on a mutex held by the thread that joins it.
      workers.swap(workers_);
    }
    stop_.request_stop();
    for (Worker& w : workers) w.thread.join();
  }

  std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                              std::function<void()> job) override {
    JoinedJob j{std::move(name), std::move(job)};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_error_text(rc));
    // pthread calls return their error number; rc carries the first one past the attribute's
    // cleanup, so a refused stack size starts no thread. This path neither checks stopping_ nor
    // enters the thread in workers_.
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &joined_entry, &j);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(system_error_text(rc));
    pthread_join(thread, nullptr);
    return j.completed;
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Joins the threads whose jobs have ended, so a long run keeps only live ones.
  // Under mutex_.
  void join_finished() {
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::vector<Worker> workers_;
  bool stopping_ = false;
  StopSignal stop_;
};

}  // namespace

std::unique_ptr<Spawner> new_system_spawner() { return std::make_unique<SystemSpawner>(); }

}  // namespace vellumo::platform
