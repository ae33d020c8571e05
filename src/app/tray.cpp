/*
 * Builds the tray icon's menu and configuration and answers what the user does with them. Set-up
 * creates the icon from tray_config, whose two handlers lead to on_tray_menu and
 * on_tray_icon_click; a later update offer swaps in a new menu on the same icon. The item ids
 * written by build_tray_menu are the ones on_tray_menu compares, so both must change together. If
 * no tray host is there, a waiting thread decides whether the user gets a notice.
 */
#include "app/tray.hpp"

#include <chrono>
#include <utility>

#include "app/manager_host.hpp"
#include "app/panic_hook.hpp"
#include "app/pending_update.hpp"
#include "context/app_context.hpp"
#include "platform/clock.hpp"
#include "platform/desktop.hpp"
#include "platform/spawner.hpp"
#include "platform/log.hpp"
#include "shell/shell.hpp"
#include "store/notices.hpp"

namespace vellumo::app {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib";
// Each look asks the session bus and the X server; five over the grace are enough to
// see a panel that came within it.
constexpr std::chrono::seconds kTrayHostLookEvery{1};

shell::MenuItem item(std::string id, std::string text) { return shell::MenuItem{std::move(id), std::move(text), true}; }

}  // namespace

std::expected<shell::Menu, std::string> build_tray_menu(const state::AppHandle& app,
                                                        const std::optional<std::string>& version) {
  const std::string& product = app.identity().product_name;
  shell::Menu menu;
  menu.items.push_back(item("open", "Open " + product));
  // A version "1.4.0" gives the item "Update to 1.4.0"; without one the item is left out, not
  // disabled.
  if (version) menu.items.push_back(item("update", "Update to " + *version));
  menu.items.push_back(item("quit", "Quit"));
  return menu;
}

shell::TrayConfig tray_config(const state::AppHandle& app, shell::Menu menu) {
  const context::WindowIcon& icon = app.context().default_window_icon;
  shell::TrayConfig config;
  config.id = std::string(kTrayId);
  config.icon = shell::Icon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
  config.tooltip = app.identity().product_name;
  config.menu = std::move(menu);
  // Leaves the left click to on_icon_event below, which opens the manager.
  config.menu_on_left_click = false;
  // The handler outlives this call, so it holds its own copy of the app handle.
  config.on_menu = [app](const std::string& id) { at_main_thread_edge([&] { on_tray_menu(app, id); }); };
  config.on_icon_event = [app](const shell::TrayIconEvent& event) {
    at_main_thread_edge([&] { on_tray_icon_click(app, event); });
  };
  return config;
}

void offer_update_in_tray(const state::AppHandle& app, const std::string& version) {
  shell::Shell& shell = app.shell();
  if (!shell.has_tray(kTrayId)) return;
  auto menu = build_tray_menu(app, version);
  if (!menu) {
    platform::log::warn(kLogTarget, "couldn't build the tray menu with the update item: " + menu.error());
    return;
  }
  if (auto set = shell.set_tray_menu(kTrayId, std::move(*menu)); !set) {
    platform::log::warn(kLogTarget, "couldn't offer the update in the tray menu: " + set.error());
  }
}

void notice_missing_tray_host(const state::AppHandle& app) {
  if (app.shell().tray_host_present()) return;
  // Runs on its own thread after this function has returned, hence the captured copy of the
  // handle.
  auto wait_for_host = [app] {
    platform::Clock& clock = app.clock();
    platform::StopSignal& stop = app.desktop().spawner().stop_signal();
    const auto deadline = clock.now() + shell::kTrayHostGrace;
    while (clock.now() < deadline) {
      // Sleeping comes before looking because the caller has just looked. A stop ends the wait
      // early and without a notice, so quitting isn't held up by the rest of the grace.
      if (!clock.sleep_unless_stopped(kTrayHostLookEvery, stop)) return;
      if (app.shell().tray_host_present()) return;
    }
    store::push_notice(app, std::string(kTrayMissingNotice), std::string(kTrayMissingMessage));
  };
  if (!app.desktop().spawner().spawn("tray-host-wait", wait_for_host)) {
    platform::log::warn(kLogTarget, "couldn't start the thread that waits for a tray host");
    // Without the thread nobody would look again, so the notice comes at once, even though a panel
    // might still appear.
    store::push_notice(app, std::string(kTrayMissingNotice), std::string(kTrayMissingMessage));
  }
}

void on_tray_menu(const state::AppHandle& app, std::string_view item_id) {
  if (item_id == "open") {
    show_manager(app, {});
  } else if (item_id == "update") {
    // The offer is looked up at the click, as the menu item carries only its id. If none is
    // pending by then, the manager opens without one.
    if (auto update = pending_update_info(app)) {
      show_manager(app, OpenWithOffer{std::move(*update)});
    } else {
      show_manager(app, {});
    }
  } else if (item_id == "quit") {
    request_quit(app);
  }
}

void on_tray_icon_click(const state::AppHandle& app, const shell::TrayIconEvent& event) {
  // One click can report both a press and a release; acting on the release alone opens the manager
  // once.
  if (event.kind == shell::TrayIconEventKind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Up) {
    show_manager(app, {});
  }
}

}  // namespace vellumo::app
