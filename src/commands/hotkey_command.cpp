/*
 * Changes the global hotkey in stages: parse the text, load the settings, swap the registration in
 * the hotkey service, then save. Each stage returns its error at once, so the service is touched
 * only after the settings have loaded.
 */
#include "commands/hotkey_command.hpp"

#include <mutex>

#include "hotkeys/hotkey_text.hpp"
#include "shell/shell.hpp"
#include "store/config_store.hpp"

namespace vellumo::commands {

std::expected<void, std::string> set_hotkey(const state::AppHandle& app, std::string_view text) {
  auto wanted = hotkeys::parse_hotkey(text);
  if (!wanted) return std::unexpected(std::move(wanted.error()));

  std::lock_guard lock(app.state().store_lock);
  if (app.state().config_locked) return std::unexpected(std::string(store::kConfigLockedSentence));
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));

  shell::HotkeyService& service = app.shell().hotkeys();
  const shell::Hotkey current = hotkeys::parse_hotkey_or_default(config->hotkey);
  // The parsed combinations are compared, not the texts, so another spelling of the same keys
  // skips the swap but is still stored. A current hotkey that is not registered gets another
  // attempt here.
  if (*wanted == current) {
    if (!service.is_registered(current)) {
      if (auto registered = service.register_hotkey(*wanted); !registered) return registered;
    }
  } else {
    // The new one first: a refusal leaves the current one in place.
    if (auto registered = service.register_hotkey(*wanted); !registered) return registered;
    (void)service.unregister_hotkey(current);
  }

  config->hotkey = std::string(text);
  if (auto saved = store::save_config(app, *config); !saved) return saved;
  hotkeys::hotkey_layout_notice(app, text);
  return {};
}

CommandResult set_hotkey_command(const Call& call) {
  return with_args(
      call, [&](std::string text) { return reply_done(set_hotkey(call.app, text)); }, arg::String{"hotkey"});
}

}  // namespace vellumo::commands
