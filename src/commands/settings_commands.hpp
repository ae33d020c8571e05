#pragma once
// The settings commands: the whole settings record for both pages, and the six
// appearance settings chosen in the manager. The other settings have commands of
// their own (hotkey, pack registry, update checks).
//
// Threading: main thread (page commands). Locks: store_lock for the whole body, so
// they are serialised with the update checker's reads and writes of the settings.
#include <expected>
#include <string>
#include <string_view>

#include "commands/command_args.hpp"
#include "commands/dispatch.hpp"
#include "shell/shell.hpp"
#include "state/app_handle.hpp"
#include "store/config.hpp"

namespace vellumo::commands {

// The settings as load_config gives them, with every registry path absolute (an empty
// one stays empty). While the settings are locked for this launch, the hotkey is the
// raw "hotkey" of config.json (the old default when it has none), the one the start
// registered in that case.
std::expected<store::Config, std::string> get_config(const state::AppHandle& app);

// Stores the six values as given (no check against the known themes) and keeps every
// other setting as loaded; once stored, the windows follow the theme. Refused with the fixed sentence while the settings are
// locked; keys of config.json that the record does not know are not kept.
std::expected<void, std::string> save_prefs(const state::AppHandle& app, const UiPrefs& prefs);

// The toolkit's colour scheme for a stored theme, read as the pages read it: "light",
// "system" (the desktop's own), and dark for anything else.
shell::ColorScheme color_scheme_for(std::string_view theme);

// The parts of the windows the toolkit draws (a drop-down's list) follow the theme.
void follow_theme(const state::AppHandle& app, std::string_view theme);

CommandResult get_config_command(const Call& call);
CommandResult save_prefs_command(const Call& call);

}  // namespace vellumo::commands
