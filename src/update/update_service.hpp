#pragma once
// The registered updater: the facility, the process-wide pending-update slot and
// what the updater calls in the program above it (the tray offer, the manager, the
// release of the windows before the process ends). The set-up creates it, empty,
// when the build carries updater settings, and stores it in AppState::updater; no
// updater means no slot, and every operation treats a missing slot as an empty one.
//
// Lock order: the slot's lock (rank PendingUpdate) may be taken inside store_lock,
// never the other way round, and is held only to swap or read the slot.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/single_instance.hpp"
#include "state/app_handle.hpp"
#include "state/checked_mutex.hpp"
#include "store/replies.hpp"
#include "update/updater.hpp"

namespace vellumo::update {

struct UpdateHooks {
  // Replaces the tray menu with one offering "Update to {version}". Any thread.
  std::function<void(const std::string& version)> offer_in_tray;
  // Opens the manager, on the offer of the given update, or plainly without one.
  // Called from a notifier thread (a notification's click).
  std::function<void(std::optional<store::UpdateInfo>)> open_manager;
  // Releases the windows and the hotkey, so the new executable registers it, and
  // hands the single-instance identifier on; returns what the new executable inherits
  // to start as the first instance. Runs once, on the installing thread.
  std::function<platform::Succession()> before_exit;
  // The new executable did not start, or ended or ran out of time before it told that
  // its start was done, after before_exit ran: takes the launches and the hotkey back,
  // builds the windows again and tells the user `failure`. On the installing thread.
  std::function<void(const std::string& failure)> after_failed_start;
  // Ends the process with the code, at once; the default flushes the C streams and
  // calls _exit (other threads may still hold the program's objects).
  std::function<void(int code)> exit_process;
};

struct InstallOptions {
  // The process's own launch arguments without the program path ("--hidden").
  std::vector<std::string> launch_args;
  // The packaging kind: "deb" and "rpm" builds are updated by the package manager.
  std::string installer_kind;
  // The executable replaced: $APPIMAGE when running as an AppImage, else the
  // running executable. Empty: decided at installation.
  std::filesystem::path executable;
  // Swaps the two files in one step (renameat2 with RENAME_EXCHANGE when null);
  // returns 0, or the errno of a file system that cannot (NFS, vfat, many FUSE
  // ones), where the installer falls back to two plain renames. Tests make it fail.
  std::function<int(const std::filesystem::path& a, const std::filesystem::path& b)> exchange;
  // Runs where the fallback has kept the old executable and not yet renamed the new
  // one over the target: tests look there at what a process ended then leaves.
  std::function<void()> between_steps;
  // Times the wait for the new executable; the system clock when null.
  platform::Clock* clock = nullptr;
};

class UpdateService {
 public:
  UpdateService(Updater updater, UpdateHooks hooks, InstallOptions install);

  const Updater& updater() const { return updater_; }
  const UpdateHooks& hooks() const { return hooks_; }
  const InstallOptions& install_options() const { return install_; }

  // Replaces the slot's content (a newer check wins).
  void store(Update update);
  // Takes the content out, leaving the slot empty.
  std::optional<Update> take();
  // Puts the update back only when the slot is empty; otherwise drops it.
  void restore(Update update);
  std::optional<store::UpdateInfo> info();

 private:
  Updater updater_;
  UpdateHooks hooks_;
  InstallOptions install_;
  state::Guarded<std::optional<Update>> slot_{"pending_update", state::LockRank::PendingUpdate};
};

// The registered updater, or null when none registered.
UpdateService* registered_updater(const state::AppHandle& app);

// The update in the slot as the pages see it; none when the slot is empty or missing.
std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle& app);

// Puts the update back into the slot when it is still empty (otherwise a newer
// check has filled it and the given one is dropped).
void restore_pending_update(UpdateService& service, Update update);

// The ending the program uses: flush the C streams, then _exit(code).
void exit_now(int code);

}  // namespace vellumo::update
