#include "shell/gtk/main_thread.hpp"

#include "platform/log.hpp"

namespace vellumo::shell::gtk {

MainThread::MainThread() : main_id_(std::this_thread::get_id()) {}

MainThread::~MainThread() { stop(); }

void MainThread::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;  // `fn` is dropped here; its captures see that it never ran
  queue_.push_back(std::move(fn));
  // One idle source drains the queue; G_PRIORITY_DEFAULT keeps posted work level with
  // input events and ahead of redraws.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainThread::drain, this, nullptr);
}

void MainThread::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
    if (source_ != 0) {
      g_source_remove(source_);
      source_ = 0;
    }
  }
  // Destroyed outside the lock: a dropped closure's captures may post or wake waiters.
  dropped.clear();
}

// Runs the closures queued when the drain began; later ones wait for the next round,
// so a closure that keeps posting cannot starve input and redraws.
gboolean MainThread::drain(gpointer self) {
  auto* me = static_cast<MainThread*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(me->mutex_);
    batch.swap(me->queue_);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (...) {
      platform::log::error("vellumo_lib::shell", "a closure posted to the main thread threw");
    }
    fn = nullptr;
  }
  std::lock_guard lock(me->mutex_);
  if (!me->queue_.empty() && !me->stopped_) return G_SOURCE_CONTINUE;
  me->source_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace vellumo::shell::gtk
