#include "platform/sim/sim_keyboard.hpp"

#include <algorithm>

#include "platform/sim/sim_foreground.hpp"

namespace vellumo::platform::sim {

SimKeyboard::SimKeyboard(const Clock& clock, SimForeground* foreground) : clock_(&clock), foreground_(foreground) {}

std::size_t SimKeyboard::send_keys(std::span<const KeyEvent> events) {
  SentBatch batch;
  batch.events.assign(events.begin(), events.end());
  batch.at = clock_->now();
  if (foreground_) batch.focused = foreground_->foreground_window();
  std::function<void(const SentBatch&)> hook;
  {
    std::lock_guard lock(mutex_);
    batch.inserted = events.size();
    if (!limits_.empty()) {
      batch.inserted = std::min(batch.inserted, limits_.front());
      limits_.pop_front();
    }
    batches_.push_back(batch);
    hook = after_batch_;
  }
  if (hook) hook(batch);
  return batch.inserted;
}

void SimKeyboard::set_after_batch(std::function<void(const SentBatch&)> hook) {
  std::lock_guard lock(mutex_);
  after_batch_ = std::move(hook);
}

void SimKeyboard::limit_next_batch(std::size_t count) {
  std::lock_guard lock(mutex_);
  limits_.push_back(count);
}

std::vector<SentBatch> SimKeyboard::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::vector<KeyEvent> SimKeyboard::inserted_events() const {
  std::lock_guard lock(mutex_);
  std::vector<KeyEvent> out;
  for (const auto& b : batches_) out.insert(out.end(), b.events.begin(), b.events.begin() + static_cast<long>(b.inserted));
  return out;
}

}  // namespace vellumo::platform::sim
