/*
 * Runs a job on a freshly created pthread with a chosen stack size, blocks until it ends and hands
 * failures back as std::expected. The job, the thread's name and the outcome travel in one record
 * on the caller's stack; the join keeps the worker's write to it apart from the caller's read.
 * Building the application context is one use of this runner, with the result passed out through a
 * captured optional.
 */
#include "context/context_thread.hpp"

#include <pthread.h>

#include <optional>

#include "platform/system_error.hpp"

namespace vellumo::context {
namespace {

struct ThreadJob {
  const std::function<void()>* job;
  const char* name;
  bool threw = false;
};

void* thread_main(void* arg) {
  auto* work = static_cast<ThreadJob*>(arg);
  pthread_setname_np(pthread_self(), work->name);  // best effort; a long name is refused, not fatal
  // Exceptions stop here: they never cross into the caller's thread.
  try {
    (*work->job)();
  } catch (...) {
    work->threw = true;
  }
  return nullptr;
}

// Declared only after pthread_attr_init succeeded, so every later return destroys the attributes
// exactly once.
struct AttrGuard {
  pthread_attr_t* attr;
  ~AttrGuard() { pthread_attr_destroy(attr); }
};

}  // namespace

std::expected<void, std::string> run_on_own_thread(std::size_t stack_bytes, const char* name,
                                                   const std::function<void()>& job, const std::string& failure_text) {
  // pthread calls return their error number instead of setting errno, so rc is passed on directly.
  // The size is whole MiB, rounded down: 8388608 bytes reads as 8.
  const auto thread_error = [&](int rc) {
    return std::unexpected("unable to create thread with " + std::to_string(stack_bytes / (1024 * 1024)) +
                           "MiB stack: " + platform::system_error_text(rc));
  };
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return thread_error(rc);
  AttrGuard guard{&attr};
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) return thread_error(rc);

  ThreadJob work{&job, name};
  pthread_t thread{};
  if (int rc = pthread_create(&thread, &attr, thread_main, &work); rc != 0) return thread_error(rc);
  // Must come before `work` is read or leaves scope, since the new thread holds a pointer to it.
  pthread_join(thread, nullptr);
  if (work.threw) return std::unexpected(failure_text);
  return {};
}

std::expected<AppContext, std::string> create_context_on_own_thread(const EmbeddedAssets& assets) {
  std::optional<AppContext> built;
  auto ran = run_on_own_thread(
      kContextStackBytes, "context", [&] { built.emplace(context(assets)); },
      "the application context failed during its creation");
  if (!ran) return std::unexpected(ran.error());
  // Success means the job ran to its end without throwing, so `built` holds a value here.
  return std::move(*built);
}

}  // namespace vellumo::context
