#pragma once
// The manager's Start at login switch, the data folder shown in the file manager, and
// the About page's two links. Start at login is not kept in config.json: the
// desktop's autostart entry is its only record, so every call asks the desktop.
//
// open_url opens only the program's own two links (the donation page and the
// problem-report form, declared with the identity in CMakeLists.txt). A link is
// recognised by an "https://" in any letter case followed by exactly the rest of one
// of them, and the program's own copy is opened, never the page's text.
//
// Threading: main thread. None takes store_lock. Log lines go to
// "vellumo_lib::commands".
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"
#include "vellumo/identity.hpp"

namespace vellumo::commands {

inline constexpr std::array<std::string_view, 2> kProgramLinks = {identity::kDonationUrl,
                                                                  identity::kProblemReportUrl};
inline constexpr std::string_view kForeignLink = "That link isn't one Vellumo opens";

// Whether Start at login is on; a read failure is logged ("couldn't read the
// autostart entry: <reason>") and counts as off.
bool get_autostart(const state::AppHandle& app);

// Switches Start at login; a failure is logged ("couldn't set autostart to
// <true|false>: <reason>") and its sentence returned.
std::expected<void, std::string> set_autostart(const state::AppHandle& app, bool enabled);

// Shows the data folder in the file manager.
std::expected<void, std::string> open_data_dir(const state::AppHandle& app);

// The program's own copy of the link the page names, or nothing for any other text.
std::optional<std::string_view> program_link(std::string_view url);

// Opens the program's link in the default browser, or fails with kForeignLink.
std::expected<void, std::string> open_url(const state::AppHandle& app, std::string_view url);

CommandResult get_autostart_command(const Call& call);
CommandResult set_autostart_command(const Call& call);
CommandResult open_data_dir_command(const Call& call);
CommandResult open_url_command(const Call& call);

}  // namespace vellumo::commands
