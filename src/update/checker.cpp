/*
 * Runs the automatic update check on its own thread and announces what it finds. The thread
 * sleeps, asks look_due, and when the setting allows it calls run_background_update_check, which
 * offers the version in the tray and then perhaps as a toast. The store lock covers the settings
 * reads and the record of the announced version, but not the network request. A click on the toast
 * comes back through open_manager_on_pending_update.
 */
#include "update/checker.hpp"

#include <mutex>

#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "platform/toast.hpp"
#include "store/config_store.hpp"
#include "update/check_update.hpp"
#include "update/update_service.hpp"

namespace vellumo::update {
namespace {

using std::chrono::seconds;
using WallTime = std::chrono::system_clock::time_point;

constexpr std::string_view kLogTarget = "vellumo_lib::update";

// Whether automatic checks are on; an unreadable settings file counts as on.
bool auto_check_on(const state::AppHandle& app) {
  // Released on return, so the check that follows does not hold up other users of the store.
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  return !config || config->update_check;
}

}  // namespace

bool look_due(std::optional<WallTime> last_look, WallTime now) {
  if (!last_look) return true;
  // Both times are cut to whole seconds before comparing: a look at 0.9 s is due again at 86400.1
  // s, since 86400 - 0 reaches the interval.
  const auto now_s = std::chrono::floor<seconds>(now.time_since_epoch());
  const auto last_s = std::chrono::floor<seconds>(last_look->time_since_epoch());
  return now_s < last_s || now_s - last_s >= kLookInterval;
}

void update_checker_thread(const state::AppHandle& app, const std::function<bool()>& keep_running) {
  platform::Clock& clock = app.clock();
  // The waits end early when the program stops, so quitting never waits out an hour.
  platform::StopSignal& stop = app.desktop().spawner().stop_signal();
  std::optional<WallTime> last_look;
  if (!clock.sleep_unless_stopped(kFirstLookDelay, stop)) return;
  while (!keep_running || keep_running()) {
    const WallTime now = clock.wall_now();
    if (look_due(last_look, now)) {
      if (auto_check_on(app)) run_background_update_check(app);
      // Set even when checks are off or the check failed, so neither is tried again before the
      // next interval. It holds the start of the look, not its end.
      last_look = now;
    }
    if (!clock.sleep_unless_stopped(kWakeInterval, stop)) return;
  }
}

bool start_update_checker(const state::AppHandle& app) {
  // The thread gets its own copy of the handle, since the caller's may be gone while it runs.
  state::AppHandle own = app;
  return app.desktop().spawner().spawn("update-checker", [own] { update_checker_thread(own); });
}

void run_background_update_check(const state::AppHandle& app) {
  auto found = check_update(app);
  if (!found) {
    platform::log::warn(kLogTarget, "update check failed: " + found.error());
    return;
  }
  if (!*found) return;
  const std::string version = (*found)->version;
  if (UpdateService* service = registered_updater(app); service && service->hooks().offer_in_tray)
    service->hooks().offer_in_tray(version);

  bool toast = false;
  {
    // Held from load to save, so a settings change made under the same lock in between cannot be
    // overwritten.
    std::lock_guard lock(app.state().store_lock);
    auto config = store::load_config(app);
    if (!config) {
      platform::log::warn(kLogTarget, "update check: couldn't read the config: " + config.error());
      return;
    }
    if (config->update_notified != version) {
      config->update_notified = version;
      if (auto saved = store::save_config(app, *config); !saved)
        platform::log::warn(kLogTarget, "update check: couldn't save the config: " + saved.error());
      // Set even if the save failed: the user hears of the version now, at the price of perhaps
      // hearing of it again.
      toast = true;
    }
  }
  if (toast) show_update_toast(app, version);
}

void open_manager_on_pending_update(const state::AppHandle& app) {
  UpdateService* service = registered_updater(app);
  if (!service || !service->hooks().open_manager) return;
  service->hooks().open_manager(service->info());
}

void show_update_toast(const state::AppHandle& app, const std::string& version) {
  state::AppHandle own = app;
  auto shown = platform::show_toast(app.desktop().toasts(), app.clock(), app.identity().identifier,
                                    app.identity().product_name + " " + version + " is available",
                                    "Click to see what's new and install it.",
                                    [own] { open_manager_on_pending_update(own); });
  if (!shown) platform::log::warn(kLogTarget, "couldn't show the update toast: " + shown.error());
}

}  // namespace vellumo::update
