#pragma once
// Simulated notifier: toasts are recorded with their callbacks, and a test clicks
// or dismisses them (from any thread it likes).
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/toasts.hpp"

namespace vellumo::platform::sim {

struct ShownToast {
  std::string app_id;
  ToastDocument document;
  ToastActivated on_activated;
  ToastDismissed on_dismissed;
  std::chrono::steady_clock::time_point at;
};

class SimToasts final : public Toasts {
 public:
  explicit SimToasts(const Clock& clock) : clock_(&clock) {}

  std::uint32_t os_major_version() override;
  std::expected<void, ToastFailure> show_toast(std::string_view app_id, ToastDocument document,
                                               ToastActivated on_activated, ToastDismissed on_dismissed) override;

  // Defaults to 10.
  void set_os_major_version(std::uint32_t version);
  // The next show fails with this (queued: one failure per show). A failure at the
  // Show stage still counts as asked (recorded in attempts()), not as shown.
  void fail_next(ToastFailure failure);

  std::vector<ShownToast> shown() const;
  std::size_t attempts() const;
  // Runs the toast's click callback with the arguments; false when it has none.
  bool click(std::size_t index, std::optional<std::string> arguments = std::nullopt);
  bool dismiss(std::size_t index);

 private:
  const Clock* clock_;
  mutable std::mutex mutex_;
  std::uint32_t version_ = 10;
  std::deque<ToastFailure> failures_;
  std::vector<ShownToast> shown_;
  std::size_t attempts_ = 0;
};

}  // namespace vellumo::platform::sim
