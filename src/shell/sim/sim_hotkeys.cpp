/*
 * Keeps hotkey registrations in memory, with failures that can be set up in advance and presses
 * raised by hand. Registering and unregistering log each attempt as text in calls_, failed ones
 * included. One mutex guards the lists, the set-up errors and the handler, but is not held while
 * the handler runs.
 */
#include "shell/sim/sim_hotkeys.hpp"

#include <algorithm>

namespace vellumo::shell::sim {

void SimHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::expected<void, std::string> SimHotkeys::register_hotkey(const Hotkey& hotkey) {
  std::lock_guard lock(mutex_);
  // Set-up refusals come before the duplicate check, so a hotkey that is both registered and
  // refused gets the refusal's error.
  for (const auto& [refused, error] : refused_) {
    if (refused == hotkey) {
      calls_.push_back("register " + format_hotkey(hotkey) + " failed");
      return std::unexpected(error);
    }
  }
  if (std::ranges::find(registered_, hotkey) != registered_.end()) {
    calls_.push_back("register " + format_hotkey(hotkey) + " failed");
    return std::unexpected("the hotkey " + format_hotkey(hotkey) + " is registered already");
  }
  calls_.push_back("register " + format_hotkey(hotkey));
  registered_.push_back(hotkey);
  return {};
}

std::expected<void, std::string> SimHotkeys::unregister_hotkey(const Hotkey& hotkey) {
  std::lock_guard lock(mutex_);
  auto it = std::ranges::find(registered_, hotkey);
  // While an unregister error is set, even a registered hotkey stays in the list.
  if (unregister_error_ || it == registered_.end()) {
    calls_.push_back("unregister " + format_hotkey(hotkey) + " failed");
    return std::unexpected(unregister_error_ ? *unregister_error_
                                             : "the hotkey " + format_hotkey(hotkey) + " is not registered");
  }
  calls_.push_back("unregister " + format_hotkey(hotkey));
  registered_.erase(it);
  return {};
}

bool SimHotkeys::is_registered(const Hotkey& hotkey) {
  std::lock_guard lock(mutex_);
  return std::ranges::find(registered_, hotkey) != registered_.end();
}

void SimHotkeys::refuse(const Hotkey& hotkey, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  // Dropping the old entry first keeps at most one refusal per hotkey; nullopt just lifts it.
  std::erase_if(refused_, [&](const auto& r) { return r.first == hotkey; });
  if (error) refused_.emplace_back(hotkey, *error);
}

void SimHotkeys::fail_unregister(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  unregister_error_ = std::move(error);
}

bool SimHotkeys::raise(const Hotkey& hotkey, HotkeyState state) {
  HotkeyHandler handler;
  {
    // The handler is copied under the lock and called after it is released: a handler that
    // registers or unregisters a hotkey would otherwise lock the same non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  // The result tells whether a handler was set; registered_ is not consulted.
  if (!handler) return false;
  handler(hotkey, state);
  return true;
}

bool SimHotkeys::press(const Hotkey& hotkey) { return raise(hotkey, HotkeyState::Pressed); }

bool SimHotkeys::release(const Hotkey& hotkey) { return raise(hotkey, HotkeyState::Released); }

std::vector<Hotkey> SimHotkeys::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

std::vector<std::string> SimHotkeys::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace vellumo::shell::sim
