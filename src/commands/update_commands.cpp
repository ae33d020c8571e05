/*
 * Runs the update checks the page asks for and keeps two settings, update_check and
 * update_notified. Writes go through change_settings, which loads, edits and saves under one hold
 * of store_lock. A manual check ends in an error, in no update, or in an update that is offered in
 * the tray, if that hook is set, and noted as announced. The command row maps these to a refusal,
 * null and a JSON record.
 */
#include "commands/update_commands.hpp"

#include <mutex>
#include <utility>

#include "platform/log.hpp"
#include "store/config_store.hpp"
#include "update/check_update.hpp"
#include "update/install_update.hpp"
#include "update/update_service.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::update";

// Reads the settings under store_lock, lets `change` edit them and saves them.
template <class Fn>
std::expected<void, std::string> change_settings(const state::AppHandle& app, Fn&& change) {
  // Held until save_config has returned: if it were released after the load, another writer's
  // change could be overwritten by this older copy. Callers must not hold store_lock already.
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  change(*config);
  return store::save_config(app, *config);
}

}  // namespace

std::expected<std::optional<store::UpdateInfo>, std::string> check_for_updates(const state::AppHandle& app) {
  // This function holds no lock during the check; store_lock is taken only later, for recording
  // the version.
  auto found = update::check_update(app);
  if (!found) {
    platform::log::warn(kLogTarget, "update check failed: " + found.error());
    return found;
  }
  // The check succeeded but the optional inside is empty: there is no update, so neither the tray
  // nor the settings are touched.
  if (!*found) return found;
  // A reference into found, which must therefore stay unmoved until the version has been recorded.
  const std::string& version = (*found)->version;
  if (update::UpdateService* service = update::registered_updater(app); service && service->hooks().offer_in_tray)
    service->hooks().offer_in_tray(version);
  // The user is looking at the answer: recorded so the background checker does not
  // announce it again; a failure here changes nothing the user sees.
  (void)change_settings(app, [&](store::Config& config) { config.update_notified = version; });
  return found;
}

std::expected<store::UpdateState, std::string> get_update_state(const state::AppHandle& app) {
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  return store::UpdateState{config->update_check, update::pending_update_info(app)};
}

std::expected<void, std::string> set_update_check(const state::AppHandle& app, bool enabled) {
  return change_settings(app, [&](store::Config& config) { config.update_check = enabled; });
}

// Writes the same field as a manual check, replacing whatever version was noted before.
std::expected<void, std::string> dismiss_update(const state::AppHandle& app, const std::string& version) {
  return change_settings(app, [&](store::Config& config) { config.update_notified = version; });
}

CommandResult check_for_updates_command(const Call& call) {
  auto found = check_for_updates(call.app);
  if (!found) return refuse(std::move(found.error()));
  if (!*found) return reply_null();
  return reply_json_text(store::update_info_json(**found));
}

CommandResult get_update_state_command(const Call& call) {
  auto state = get_update_state(call.app);
  if (!state) return refuse(std::move(state.error()));
  return reply_json_text(store::update_state_json(*state));
}

CommandResult set_update_check_command(const Call& call) {
  return with_args(
      call, [&](bool enabled) { return reply_done(set_update_check(call.app, enabled)); }, arg::Boolean{"enabled"});
}

CommandResult dismiss_update_command(const Call& call) {
  return with_args(
      call, [&](std::string version) { return reply_done(dismiss_update(call.app, version)); },
      arg::String{"version"});
}

CommandResult install_update_command(const Call& call) {
  // On success the process has ended; only a failure comes back.
  return reply_done(update::install_update(call.app));
}

}  // namespace vellumo::commands
