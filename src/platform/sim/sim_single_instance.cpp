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

std::uint64_t SimInstanceRegistry::wait_for_answer() {
  std::lock_guard lock(mutex_);
  waiting_ = ++last_caller_;
  answer_.reset();
  return waiting_;
}

std::uint64_t SimInstanceRegistry::waiting_caller() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void SimInstanceRegistry::answer(std::uint64_t caller, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (waiting_ != 0 && caller == waiting_) answer_ = std::string(text);
}

std::optional<std::string> SimInstanceRegistry::take_answer() {
  std::lock_guard lock(mutex_);
  waiting_ = 0;
  return std::exchange(answer_, std::nullopt);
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

// The owner's callback runs at once, and its end (or the answer it gave meanwhile) is
// the registry's answer: nothing to wait for.
std::expected<RunningReply, std::string> SimSingleInstance::message_running(std::string_view id,
                                                                            std::string_view message,
                                                                            std::chrono::milliseconds) {
  {
    std::lock_guard lock(mutex_);
    if (error_) return std::unexpected(*error_);
  }
  const std::string key(id);
  auto owner = registry_->owner(key);
  if (!owner) return RunningReply{RunningCopy::NotRunning, {}};
  if (message.size() > kMaxInstanceMessage) {
    return std::unexpected(std::string("the launch message is too long to hand over"));
  }
  registry_->wait_for_answer();
  owner(std::string(message));
  if (auto answer = registry_->take_answer()) return RunningReply{RunningCopy::Answered, std::move(*answer)};
  if (registry_->owners_keep_running()) return RunningReply{RunningCopy::StillRunning, {}};
  registry_->give_up(key);
  return RunningReply{RunningCopy::Ended, {}};
}

std::uint64_t SimSingleInstance::message_caller() const { return registry_->waiting_caller(); }

void SimSingleInstance::answer_waiting(std::uint64_t caller, std::string_view answer) {
  registry_->answer(caller, answer);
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
