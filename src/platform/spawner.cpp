#include "platform/spawner.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/log.hpp"

namespace vellumo::platform {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib";

// Thread names are limited to 15 bytes plus the terminator on Linux.
void name_this_thread(const std::string& name) {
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
  bool spawn(std::string name, std::function<void()> job) override {
    try {
      std::thread t([name = std::move(name), job = std::move(job)] {
        name_this_thread(name);
        run_guarded(name, job);
      });
      t.detach();
      return true;
    } catch (...) {
      return false;
    }
  }

  std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                              std::function<void()> job) override {
    JoinedJob j{std::move(name), std::move(job)};
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &joined_entry, &j);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    pthread_join(thread, nullptr);
    return j.completed;
  }
};

}  // namespace

Spawner& system_spawner() {
  static SystemSpawner spawner;
  return spawner;
}

}  // namespace vellumo::platform
