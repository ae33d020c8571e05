#pragma once
// Single instance in memory. Two simulated processes share one registry: the first
// claim of an identifier owns it; a later claim hands its message to the owner's
// callback at once and answers HandedOver. message_running hands its message over
// the same way, and the owner then ends or keeps running as the registry is told.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace vellumo::platform::sim {

class SimInstanceRegistry {
 public:
  // The owner's callback for the identifier, if one claimed it.
  std::function<void(std::string)> owner(const std::string& id) const;
  bool taken(const std::string& id) const;
  // Registers the owner; false when the identifier is taken.
  bool take(const std::string& id, std::function<void(std::string)> on_message);
  void give_up(const std::string& id);
  // Whether an owner asked through message_running ends (gives the identifier up,
  // as a process that exits does) or keeps running; it ends unless told otherwise.
  void owners_keep_running(bool keep);
  bool owners_keep_running() const;
  // message_running waits for an answer while it hands its message over, as the
  // caller numbered by wait_for_answer (the owner's message_caller meanwhile); an
  // owner's answer_waiting to that number then gives it one.
  std::uint64_t wait_for_answer();
  std::uint64_t waiting_caller() const;
  void answer(std::uint64_t caller, std::string_view text);
  std::optional<std::string> take_answer();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::function<void(std::string)>> owners_;
  bool keep_running_ = false;
  std::uint64_t last_caller_ = 0;
  std::uint64_t waiting_ = 0;  // the caller waiting for an answer, 0 when none
  std::optional<std::string> answer_;
};

class SimSingleInstance final : public SingleInstance {
 public:
  explicit SimSingleInstance(std::shared_ptr<SimInstanceRegistry> registry);

  std::expected<InstanceRole, std::string> claim(std::string_view id, std::string_view message,
                                                 std::function<void(std::string message)> on_message) override;
  std::expected<RunningReply, std::string> message_running(std::string_view id, std::string_view message,
                                                           std::chrono::milliseconds wait_for_end) override;
  std::uint64_t message_caller() const override;
  void answer_waiting(std::uint64_t caller, std::string_view answer) override;
  void release() override;
  // Processes share the registry here: nothing to inherit, and launches keep reaching
  // this one until it gives the identifier up.
  Succession hand_on() override { return {}; }
  void take_back() override {}

  SimInstanceRegistry& registry() { return *registry_; }
  // Until reset with nullopt, claims fail with this sentence.
  void fail_claim(std::optional<std::string> error);
  std::vector<std::string> claimed_ids() const;

 private:
  std::shared_ptr<SimInstanceRegistry> registry_;
  mutable std::mutex mutex_;
  std::optional<std::string> error_;
  std::vector<std::string> claims_;
  std::optional<std::string> owned_;
};

}  // namespace vellumo::platform::sim
