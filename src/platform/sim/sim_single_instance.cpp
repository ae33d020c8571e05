#include "platform/sim/sim_single_instance.hpp"

#include <utility>

namespace vellumo::platform::sim {

std::function<void(std::string)> SimInstanceRegistry::owner(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = owners_.find(id);
  return it == owners_.end() ? nullptr : it->second;
}

bool SimInstanceRegistry::taken(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return owners_.contains(id);
}

bool SimInstanceRegistry::take(const std::string& id, std::function<void(std::string)> on_message) {
  std::lock_guard lock(mutex_);
  return owners_.emplace(id, std::move(on_message)).second;
}

void SimInstanceRegistry::give_up(const std::string& id) {
  std::lock_guard lock(mutex_);
  owners_.erase(id);
}

void SimInstanceRegistry::owners_keep_running(bool keep) {
  std::lock_guard lock(mutex_);
  keep_running_ = keep;
}

bool SimInstanceRegistry::owners_keep_running() const {
  std::lock_guard lock(mutex_);
  return keep_running_;
}

SimSingleInstance::SimSingleInstance(std::shared_ptr<SimInstanceRegistry> registry)
    : registry_(std::move(registry)) {}

std::expected<InstanceRole, std::string> SimSingleInstance::claim(std::string_view id, std::string_view message,
                                                                  std::function<void(std::string)> on_message) {
  {
    std::lock_guard lock(mutex_);
    claims_.emplace_back(id);
    if (error_) return std::unexpected(*error_);
  }
  const std::string key(id);
  if (registry_->take(key, std::move(on_message))) {
    std::lock_guard lock(mutex_);
    owned_ = key;
    return InstanceRole::First;
  }
  if (message.size() > kMaxInstanceMessage) {
    return std::unexpected(std::string("the launch message is too long to hand over"));
  }
  if (auto owner = registry_->owner(key)) owner(std::string(message));
  return InstanceRole::HandedOver;
}

// The owner's callback runs at once, and its end is the registry's answer: nothing
// to wait for.
std::expected<RunningCopy, std::string> SimSingleInstance::message_running(std::string_view id,
                                                                           std::string_view message,
                                                                           std::chrono::milliseconds) {
  {
    std::lock_guard lock(mutex_);
    if (error_) return std::unexpected(*error_);
  }
  const std::string key(id);
  auto owner = registry_->owner(key);
  if (!owner) return RunningCopy::NotRunning;
  if (message.size() > kMaxInstanceMessage) {
    return std::unexpected(std::string("the launch message is too long to hand over"));
  }
  owner(std::string(message));
  if (registry_->owners_keep_running()) return RunningCopy::StillRunning;
  registry_->give_up(key);
  return RunningCopy::Ended;
}

void SimSingleInstance::release() {
  std::optional<std::string> owned;
  {
    std::lock_guard lock(mutex_);
    owned = std::exchange(owned_, std::nullopt);
  }
  if (owned) registry_->give_up(*owned);
}

void SimSingleInstance::fail_claim(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::vector<std::string> SimSingleInstance::claimed_ids() const {
  std::lock_guard lock(mutex_);
  return claims_;
}

}  // namespace vellumo::platform::sim
