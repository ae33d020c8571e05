#pragma once
// Simulated global hotkey service: registrations in memory, refusals on demand,
// and presses and releases raised by the test.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/hotkey.hpp"

namespace vellumo::shell::sim {

class SimHotkeys final : public HotkeyService {
 public:
  void set_handler(HotkeyHandler handler) override;
  std::expected<void, std::string> register_hotkey(const Hotkey& hotkey) override;
  std::expected<void, std::string> unregister_hotkey(const Hotkey& hotkey) override;
  bool is_registered(const Hotkey& hotkey) override;

  // Registering this hotkey fails with the sentence (until reset with nullopt), as
  // when another program owns the combination.
  void refuse(const Hotkey& hotkey, std::optional<std::string> error);
  void fail_unregister(std::optional<std::string> error);
  // Raise a report to the handler (on the calling thread); false when there is no handler.
  bool press(const Hotkey& hotkey);
  bool release(const Hotkey& hotkey);

  std::vector<Hotkey> registered() const override;
  // "register <code>/<modifiers hex>", "unregister ...", a refused one adds " failed".
  std::vector<std::string> calls() const;

 private:
  bool raise(const Hotkey& hotkey, HotkeyState state);

  mutable std::mutex mutex_;
  HotkeyHandler handler_;
  std::vector<Hotkey> registered_;
  std::vector<std::pair<Hotkey, std::string>> refused_;
  std::optional<std::string> unregister_error_;
  std::vector<std::string> calls_;
};

}  // namespace vellumo::shell::sim
