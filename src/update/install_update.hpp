#pragma once
// Installing the pending update on Linux: take it out of the slot, download it,
// verify its signature and signed version, check that it is an ELF executable,
// write it beside the executable it replaces (the AppImage file, or the running
// executable) and put it in that file's place, keeping the old one beside it;
// release the windows and the hotkey, start the new executable with the process's
// own launch arguments and the single-instance identifier handed on to it, wait
// until it tells that its start is done (start_report.hpp; within kNewCopyWait),
// then remove the old file and end the process with exit code 0.
//
// The installation completes only there. On every other way out the old executable
// is put back in place byte for byte and the update back into the slot (unless a
// check has stored a newer one meanwhile), and the sentence returned. A new
// executable that cannot start, ends before its start is done, or takes too long is
// ended and counts as a failed start: the program is handed back what it released
// (after_failed_start). Holding the single-instance lock is not enough: a new copy
// can still fail in its set-up after taking it. Once the program is stopping (the
// updater's stop signal) nothing is replaced or started, and a new process already
// started is ended. A deb or rpm build is refused before anything is downloaded:
// the system's package manager updates it.
//
// Threading: any thread but the main one (the download takes long, and the
// release of the windows waits for the main thread).
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "platform/single_instance.hpp"
#include "state/app_handle.hpp"
#include "update/update_service.hpp"

namespace vellumo::update {

inline constexpr std::string_view kNothingWaiting = "No update is waiting";
inline constexpr std::string_view kPackagedBuild =
    "This copy of Vellumo was installed by the system's package manager; update it there.";
inline constexpr std::string_view kNotAnExecutable = "invalid updater binary format";
// A new executable that ended before its start was done: followed by " (exit code 1)"
// or " (signal 11)".
inline constexpr std::string_view kNewCopyEnded = "The new version stopped as soon as it started";
// How long the new executable has to finish its start (windows made, hotkey
// registered): about a second, and a machine busy with other work may take several.
// A `vellumo --quit` made meanwhile waits as long for its request to be taken.
inline constexpr std::chrono::seconds kNewCopyWait = platform::kHandOverLimit;
inline constexpr std::string_view kNewCopyTooSlow = "The new version didn't start within 30 seconds";

// A copy installed by the system's package manager ("deb", "rpm"): updated there.
bool installed_by_package_manager(std::string_view installer_kind);

// Removes the hidden copies that an installation killed midway left beside the
// executable it replaces (".vellumo.new-…", ".vellumo.old-…"). Called once a start
// is done, before any installation can begin; nothing for a deb or rpm build.
void remove_install_leftovers(const InstallOptions& options);
void remove_install_leftovers(const state::AppHandle& app);

// Returns only on failure (or when the service's exit_process returns, as a test's does).
// A missing service counts as an empty slot.
std::expected<void, std::string> install_update(UpdateService* service);
inline std::expected<void, std::string> install_update(const state::AppHandle& app) {
  return install_update(registered_updater(app));
}

}  // namespace vellumo::update
