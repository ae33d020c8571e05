#include "platform/sim/sim_session_end.hpp"

namespace vellumo::platform::sim {

bool SimSessionEnd::install(SessionEndHandler handler) {
  std::lock_guard lock(mutex_);
  if (fail_) return false;
  handler_ = std::move(handler);
  return true;
}

void SimSessionEnd::fail_install(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

bool SimSessionEnd::installed() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

std::optional<SessionEndAnswer> SimSessionEnd::query_end() {
  SessionEndHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) return std::nullopt;
  return handler();
}

}  // namespace vellumo::platform::sim
