#pragma once
// The manager window's host. The manager ("main") is not built at start: the first
// request builds it on a thread of its own from its declaration, later requests show
// and focus it, and a closed (hidden) manager is destroyed 300 s after its close
// unless it was asked for again meanwhile (or while its page holds a change the data
// folder refused). The host also carries the application's
// side of the quit hand-shake: the manager page is asked to flush its pending edit
// ("quit-requested") before the process ends.
//
// Threading: show_manager, request_quit, ask_manager_to_quit and
// release_closed_manager run on the main thread (show_manager also on a notifier
// thread after a toast click). The build, the 1.5 s quit watchdog and the 300 s
// release run on detached threads of the desktop's spawner; their waits go through
// the application's clock. No lock is taken here.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "state/app_handle.hpp"
#include "store/replies.hpp"

namespace vellumo::app {

// How the manager is to be opened: plainly, on a prompt to edit, or with the offer
// of the waiting update.
struct OpenToEdit {
  std::string id;
};
struct OpenWithOffer {
  store::UpdateInfo update;
};
using Opening = std::variant<std::monostate, OpenToEdit, OpenWithOffer>;

inline constexpr std::chrono::seconds kManagerReleaseDelay{300};
inline constexpr std::chrono::milliseconds kQuitDelay{1500};

// The page global a new manager page reads once when its script starts:
// "window.__VELLUMO_OPENING__ = {};", {"edit":"<id>"} or {"offer":true}.
std::string opening_init_script(const Opening& opening);

// The second page global, the packs folder the settings name (it follows
// $XDG_DATA_HOME): "window.__VELLUMO_PACKS_FOLDER__ = "<folder>/";".
std::string packs_folder_init_script(const state::AppHandle& app);

// The third, the settings' appearance (theme, palette, density, scale, font, codeFont),
// which the page draws its first frame in until it has copied the settings into its
// own storage: "window.__VELLUMO_APPEARANCE__ = {...};", {} when the settings cannot
// be read. Takes store_lock to read them.
std::string appearance_init_script(const state::AppHandle& app);

// Counts the request (which cancels a pending release), then shows, unminimizes and
// focuses an existing manager and sends it "edit-prompt" or "update-offer" for the
// intent; without a manager, starts building one with the intent unless a build is
// under way (then this request's intent is dropped). Never waits for the build.
void show_manager(const state::AppHandle& app, Opening opening);

// Builds "main" from its declaration with the opening's init script and focuses it.
// Runs on the build thread, never on the main thread.
std::expected<void, std::string> build_manager_window(const state::AppHandle& app, const Opening& opening);

// The build thread's body: builds, logs a failure, and clears opening_manager.
void open_manager_thread(const state::AppHandle& app, const Opening& opening);

// Sends "quit-requested" with a new request number when a manager window exists;
// true when that was sent.
bool ask_manager_to_quit(const state::AppHandle& app);

// The tray's Quit, or `vellumo --quit` (`caller`: the waiting launch's number in
// SingleInstance, 0 for none): clears session_ending (so the page's quit_now ends the
// process), asks the manager to flush, and exits 1.5 s later at the latest unless the
// page called this quit off (cancel_quit) by then; at once without a manager or when
// the request could not be sent. A quit called off answers its own caller only.
void request_quit(const state::AppHandle& app, std::uint64_t caller = 0);
// `request` is the quit's number in quit_requests.
void exit_after_delay_thread(const state::AppHandle& app, std::uint64_t request);

// After a close request hid the manager: destroys it 300 s later unless the manager
// was asked for again (the generation moved on) or is visible by then. While the last
// save of the library failed, the page holds a change it has not stored yet: the
// release waits another 300 s at a time until a save has gone through.
void release_closed_manager(const state::AppHandle& app);
void release_closed_manager_thread(const state::AppHandle& app, std::uint64_t generation);

}  // namespace vellumo::app
