/*
 * Reads and saves the settings for the pages. Both directions take store_lock and start from a
 * fresh load_config, so a save changes the six appearance fields and carries the rest along. The
 * popup's read is bracketed by two calls into the paste code, while the manager's read also asks
 * whether the hotkey is registered. A successful save ends by passing the theme to the shell.
 */
#include "commands/settings_commands.hpp"

#include <mutex>
#include <utility>

#include "hotkeys/hotkey_text.hpp"
#include "paste/popup_read.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/pack_paths.hpp"

namespace vellumo::commands {

std::expected<store::Config, std::string> get_config(const state::AppHandle& app) {
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  // Read while store_lock is still held, so no other holder of the lock can change the settings
  // between the two reads.
  if (app.state().config_locked) config->hotkey = store::read_raw_hotkey(app);
  return store::absolute_pack_paths(std::move(*config), store::packs_dir(app));
}

shell::ColorScheme color_scheme_for(std::string_view theme) {
  if (theme == "light") return shell::ColorScheme::light;
  if (theme == "system") return shell::ColorScheme::desktop;
  return shell::ColorScheme::dark;
}

void follow_theme(const state::AppHandle& app, std::string_view theme) {
  if (app.has_shell()) app.shell().set_color_scheme(color_scheme_for(theme));
}

std::expected<void, std::string> save_prefs(const state::AppHandle& app, const UiPrefs& prefs) {
  {
    std::lock_guard lock(app.state().store_lock);
    auto config = store::load_config(app);
    if (!config) return std::unexpected(std::move(config.error()));
    config->theme = prefs.theme;
    config->palette = prefs.palette;
    config->density = prefs.density;
    config->scale = prefs.scale;
    config->font = prefs.font;
    config->code_font = prefs.code_font;
    // A failed save returns before follow_theme, so the windows keep the scheme they had. The
    // block around this also gives store_lock back before the shell is called.
    if (auto saved = store::save_config(app, *config); !saved) return saved;
  }
  follow_theme(app, prefs.theme);
  return {};
}

CommandResult get_config_command(const Call& call) {
  const bool popup = call.window_label == state::kPopupWindow;
  const paste::ReadMarks before = popup ? paste::marks_before_config_read(call.app) : paste::ReadMarks{};
  auto config = get_config(call.app);
  // Called for a failed read too, with false, and therefore placed before the refusal below.
  if (popup) paste::popup_read_config(call.app, before, config.has_value());
  if (!config) return refuse(std::move(config.error()));
  if (popup) return reply_json_text(store::config_reply_form(*config));
  // The manager tells whether its hotkey works; the popup, summoned by it, has no use
  // for that and does not wait for the hotkey service on its way.
  const bool held = call.app.shell().hotkeys().is_registered(hotkeys::parse_hotkey_or_default(config->hotkey));
  return reply_json_text(store::config_reply_form(*config, held));
}

CommandResult save_prefs_command(const Call& call) {
  return with_args(
      call, [&](UiPrefs prefs) { return reply_done(save_prefs(call.app, prefs)); },
      arg::UiPrefsRecord{"prefs"});
}

}  // namespace vellumo::commands
