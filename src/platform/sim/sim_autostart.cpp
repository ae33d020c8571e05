/*
 * Keeps a login entry in memory behind one mutex as two separate flags, the entry itself and the
 * user's switch-off, which is_enabled combines. The interface calls log their name before looking
 * at a scripted error, so a failed call still appears in the trace; the scripting and inspection
 * calls leave none.
 */
#include "platform/sim/sim_autostart.hpp"

namespace vellumo::platform::sim {

std::expected<bool, std::string> SimAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("is_enabled");
  if (read_error_) return std::unexpected(*read_error_);
  // An entry the user switched off reads as not enabled here, while enabled() still returns true
  // for it.
  return enabled_ && !disabled_by_user_;
}

std::expected<void, std::string> SimAutostart::enable() {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("enable");
  if (enable_error_) return std::unexpected(*enable_error_);
  enabled_ = true;
  // Without this, is_enabled would keep answering false after a successful enable.
  disabled_by_user_ = false;
  return {};
}

std::expected<void, std::string> SimAutostart::disable() {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("disable");
  if (disable_error_) return std::unexpected(*disable_error_);
  enabled_ = false;
  return {};
}

bool SimAutostart::disabled_by_user() {
  std::lock_guard lock(mutex_);
  calls_.emplace_back("disabled_by_user");
  return disabled_by_user_;
}

void SimAutostart::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void SimAutostart::set_disabled_by_user(bool disabled) {
  std::lock_guard lock(mutex_);
  disabled_by_user_ = disabled;
}

void SimAutostart::fail_is_enabled(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  read_error_ = std::move(error);
}

void SimAutostart::fail_enable(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  enable_error_ = std::move(error);
}

void SimAutostart::fail_disable(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  disable_error_ = std::move(error);
}

bool SimAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::vector<std::string> SimAutostart::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace vellumo::platform::sim
