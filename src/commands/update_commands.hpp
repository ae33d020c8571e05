#pragma once
// The update commands: check_for_updates (check now; a task), get_update_state,
// set_update_check, dismiss_update (main thread) and install_update (a task; on
// success the process ends and no answer comes). Each settings read-modify-write
// holds store_lock from the read to the end of the save; the pending-update slot is
// read inside it, never the other way round.
#include <expected>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "store/replies.hpp"

namespace vellumo::commands {

std::expected<std::optional<store::UpdateInfo>, std::string> check_for_updates(const state::AppHandle& app);
std::expected<store::UpdateState, std::string> get_update_state(const state::AppHandle& app);
std::expected<void, std::string> set_update_check(const state::AppHandle& app, bool enabled);
std::expected<void, std::string> dismiss_update(const state::AppHandle& app, const std::string& version);

CommandResult check_for_updates_command(const Call& call);
CommandResult get_update_state_command(const Call& call);
CommandResult set_update_check_command(const Call& call);
CommandResult dismiss_update_command(const Call& call);
CommandResult install_update_command(const Call& call);

}  // namespace vellumo::commands
