#pragma once
// Start with login, in memory: the entry's state, the user's own switch-off in the
// session settings, failures on demand, and the calls made.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.hpp"

namespace vellumo::platform::sim {

class SimAutostart final : public Autostart {
 public:
  std::expected<bool, std::string> is_enabled() override;
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;
  bool disabled_by_user() override;

  void set_enabled(bool enabled);
  void set_disabled_by_user(bool disabled);
  // Until reset with nullopt, the operation fails with this sentence.
  void fail_is_enabled(std::optional<std::string> error);
  void fail_enable(std::optional<std::string> error);
  void fail_disable(std::optional<std::string> error);
  bool enabled() const;
  // "is_enabled", "enable", "disable", "disabled_by_user", in order.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  bool disabled_by_user_ = false;
  std::optional<std::string> read_error_, enable_error_, disable_error_;
  std::vector<std::string> calls_;
};

}  // namespace vellumo::platform::sim
