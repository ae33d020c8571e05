#include "platform/sim/sim_toasts.hpp"

namespace vellumo::platform::sim {

std::uint32_t SimToasts::os_major_version() {
  std::lock_guard lock(mutex_);
  return version_;
}

std::expected<void, ToastFailure> SimToasts::show_toast(std::string_view app_id, ToastDocument document,
                                                        ToastActivated on_activated, ToastDismissed on_dismissed) {
  std::lock_guard lock(mutex_);
  if (!failures_.empty()) {
    ToastFailure f = failures_.front();
    failures_.pop_front();
    if (f.stage == ToastFailure::Stage::Show) ++attempts_;
    return std::unexpected(std::move(f));
  }
  ++attempts_;
  shown_.push_back(ShownToast{std::string(app_id), std::move(document), std::move(on_activated),
                              std::move(on_dismissed), clock_->now()});
  return {};
}

void SimToasts::set_os_major_version(std::uint32_t version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void SimToasts::fail_next(ToastFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.push_back(std::move(failure));
}

std::vector<ShownToast> SimToasts::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t SimToasts::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

bool SimToasts::click(std::size_t index, std::optional<std::string> arguments) {
  ToastActivated cb;
  {
    std::lock_guard lock(mutex_);
    if (index >= shown_.size() || !shown_[index].on_activated) return false;
    cb = shown_[index].on_activated;
  }
  cb(std::move(arguments));
  return true;
}

bool SimToasts::dismiss(std::size_t index) {
  ToastDismissed cb;
  {
    std::lock_guard lock(mutex_);
    if (index >= shown_.size() || !shown_[index].on_dismissed) return false;
    cb = shown_[index].on_dismissed;
  }
  cb();
  return true;
}

}  // namespace vellumo::platform::sim
