#pragma once
// Simulated keystroke injection: every batch is logged with its virtual time and
// the window that had the focus, and a batch can be cut short on demand.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/window_id.hpp"

namespace vellumo::platform::sim {

class SimForeground;

struct SentBatch {
  std::vector<KeyEvent> events;  // as asked
  std::size_t inserted = 0;      // how many of them were inserted
  std::chrono::steady_clock::time_point at;
  WindowId focused = kNoWindow;  // the foreground window when it was sent
};

class SimKeyboard final : public Keyboard {
 public:
  // `foreground` may be null; then batches record no focused window.
  SimKeyboard(const Clock& clock, SimForeground* foreground);

  std::size_t send_keys(std::span<const KeyEvent> events) override;

  // The next batch inserts at most `count` events (queued: one limit per batch).
  void limit_next_batch(std::size_t count);
  std::vector<SentBatch> batches() const;
  // Only the inserted events, in order.
  std::vector<KeyEvent> inserted_events() const;
  // Called with every batch once it is recorded, no lock held: the desktop's other
  // programs react to the keys (the focused window pastes on Ctrl+V).
  void set_after_batch(std::function<void(const SentBatch&)> hook);

 private:
  const Clock* clock_;
  SimForeground* foreground_;
  mutable std::mutex mutex_;
  std::deque<std::size_t> limits_;
  std::vector<SentBatch> batches_;
  std::function<void(const SentBatch&)> after_batch_;
};

}  // namespace vellumo::platform::sim
