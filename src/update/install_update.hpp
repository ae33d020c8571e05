#pragma once
// Installing the pending update on Linux: take it out of the slot, download it,
// verify its signature and signed version, check that it is an ELF executable,
// write it beside the executable it replaces (the AppImage file, or the running
// executable), rename it over that file, release the windows and the
// single-instance socket, start the new executable with the process's own launch
// arguments and end the process with exit code 0.
//
// Every failure before the new executable has started puts the update back (unless
// a check has stored a newer one meanwhile) and returns the sentence; the old
// executable is put back in place and the new file removed. A failure to start the
// new executable after the release also hands the program back what it released
// (after_failed_start). Once the program is stopping (the updater's stop signal),
// nothing is replaced or started. A deb or rpm build is refused before anything is
// downloaded: the system's package manager updates it.
//
// Threading: any thread but the main one (the download takes long, and the
// release of the windows waits for the main thread).
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "update/update_service.hpp"

namespace vellumo::update {

inline constexpr std::string_view kNothingWaiting = "No update is waiting";
inline constexpr std::string_view kPackagedBuild =
    "This copy of Vellumo was installed by the system's package manager; update it there.";
inline constexpr std::string_view kNotAnExecutable = "invalid updater binary format";

// A copy installed by the system's package manager ("deb", "rpm"): updated there.
bool installed_by_package_manager(std::string_view installer_kind);

// Returns only on failure (or when the service's exit_process returns, as a test's does).
// A missing service counts as an empty slot.
std::expected<void, std::string> install_update(UpdateService* service);
inline std::expected<void, std::string> install_update(const state::AppHandle& app) {
  return install_update(registered_updater(app));
}

}  // namespace vellumo::update
