#pragma once
// The one way onto the GTK main thread. post() is safe from any thread and runs
// closures on the main loop in the order they were posted; call() runs a function
// there and waits for its result, or runs it at once when already on the main thread.
// Once stopped (the shell is ending), posts are dropped and call() fails at once with
// kStoppedText, so no thread waits for a loop that will not run again.
#include <glib.h>

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vellumo::shell::gtk {

inline constexpr std::string_view kStoppedText = "the window shell has stopped";

class MainThread {
 public:
  // Construct on the main thread.
  MainThread();
  // Main thread. Closures that never ran are dropped (a waiting call() fails).
  ~MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == main_id_; }

  void post(std::function<void()> fn);

  // Runs `fn` at once on the main thread, else posts it there without waiting.
  void run_or_post(std::function<void()> fn) {
    if (is_current()) {
      fn();
    } else {
      post(std::move(fn));
    }
  }

  // Drops every queued closure and refuses new ones. Main thread.
  void stop();

  // Runs `fn` (returning std::expected<T, std::string>) on the main thread and waits.
  template <class F>
  auto call(F&& fn) -> decltype(fn()) {
    using Result = decltype(fn());
    if (is_current()) return fn();
    struct Waiter {
      std::mutex mutex;
      std::condition_variable done_cv;
      std::optional<Result> result;
    };
    // Answers the waiter when the closure is dropped without running.
    struct Guard {
      explicit Guard(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
      Guard(const Guard&) = delete;
      Guard& operator=(const Guard&) = delete;
      ~Guard() {
        std::lock_guard lock(waiter->mutex);
        if (!waiter->result) waiter->result.emplace(std::unexpected(std::string(kStoppedText)));
        waiter->done_cv.notify_all();
      }
      std::shared_ptr<Waiter> waiter;
    };
    auto waiter = std::make_shared<Waiter>();
    auto guard = std::make_shared<Guard>(waiter);
    post([guard, &fn] {
      Result r = fn();
      std::lock_guard lock(guard->waiter->mutex);
      guard->waiter->result.emplace(std::move(r));
    });
    guard.reset();
    std::unique_lock lock(waiter->mutex);
    waiter->done_cv.wait(lock, [&] { return waiter->result.has_value(); });
    return std::move(*waiter->result);
  }

 private:
  static gboolean drain(gpointer self);

  std::thread::id main_id_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  guint source_ = 0;  // the scheduled drain, 0 when none
  bool stopped_ = false;
};

}  // namespace vellumo::shell::gtk
