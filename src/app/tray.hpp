#pragma once
// The notification-area icon "tray" and its menu: "Open Vellumo", "Update to {}"
// while an update is on offer, and "Quit". A left click on the icon (where the tray
// reports one) opens the manager like "Open Vellumo".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/tray.hpp"
#include "state/app_handle.hpp"

namespace vellumo::app {

inline constexpr std::string_view kTrayId = "tray";

// The menu: "open" and "quit", with "update" between them when a version is given.
std::expected<shell::Menu, std::string> build_tray_menu(const state::AppHandle& app,
                                                        const std::optional<std::string>& version);

// The set-up's tray icon: default window icon, tooltip "Vellumo", the menu without
// the update item, the menu on a right click only, and the two handlers below.
shell::TrayConfig tray_config(const state::AppHandle& app, shell::Menu menu);

// Replaces the icon's menu with one offering the update. No icon: nothing; a
// failure is logged and leaves the old menu. Any thread.
void offer_update_in_tray(const state::AppHandle& app, const std::string& version);

// Where nothing on the desktop shows tray icons, "Open Vellumo" and "Quit" are out
// of reach: the set-up says so once with this notice, which names the two ways that
// stand in for them (another launch opens the manager; `vellumo --quit`). A panel
// started at login may come a moment after the program: when none is there at once, a
// thread "tray-host-wait" looks again for shell::kTrayHostGrace, and the notice comes
// only when none appeared by then (not at all when the program stops first).
inline constexpr std::string_view kTrayMissingNotice = "tray-missing";
inline constexpr std::string_view kTrayMissingMessage =
    "The tray icon can't show on this desktop: start Vellumo again to open it, or run `vellumo --quit` to quit.";
void notice_missing_tray_host(const state::AppHandle& app);

// Main thread: the chosen menu item ("open", "update", "quit"; others are ignored).
void on_tray_menu(const state::AppHandle& app, std::string_view item_id);
// Main thread: only the release of the left button over the icon counts.
void on_tray_icon_click(const state::AppHandle& app, const shell::TrayIconEvent& event);

}  // namespace vellumo::app
