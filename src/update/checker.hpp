#pragma once
// The background update checker: a thread of its own that looks at the settings
// once a day and, while automatic checks are on, asks the release feed. A finding is
// offered three ways: "update-available" (sent by the check), the tray item
// "Update to {}", and, once per version, a notification whose click opens the
// manager on the offer. What was announced is remembered in `updateNotified`.
//
// Cadence, in whole seconds of wall time: the first look 10 s after start; then a
// wake-up every 3600 s, looking when 86400 s or more have passed since the last
// look's start, or when the clock went back before it. Waits go through the
// application's clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "state/app_handle.hpp"

namespace vellumo::update {

inline constexpr std::chrono::seconds kFirstLookDelay{10};
inline constexpr std::chrono::seconds kLookInterval{86400};
inline constexpr std::chrono::seconds kWakeInterval{3600};

// Whether a look is due at `now`, given the start of the last look (none yet).
bool look_due(std::optional<std::chrono::system_clock::time_point> last_look,
              std::chrono::system_clock::time_point now);

// The thread body. Runs until `keep_running` returns false before a wake-up, or until
// the program's spawner is asked to stop (which also cuts the current wait short).
void update_checker_thread(const state::AppHandle& app, const std::function<bool()>& keep_running = {});

// Starts the thread "update-checker"; false when it could not be started.
bool start_update_checker(const state::AppHandle& app);

// One background check with its offer; every failure is logged.
void run_background_update_check(const state::AppHandle& app);

// "Vellumo {version} is available" / "Click to see what's new and install it."; its
// click opens the manager on what is pending at click time. A failure is logged.
void show_update_toast(const state::AppHandle& app, const std::string& version);

// The click of the update notification (and of the tray item): the manager on the
// pending update, or plainly when none is pending.
void open_manager_on_pending_update(const state::AppHandle& app);

}  // namespace vellumo::update
