#include "app/setup.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/hotkey_handler.hpp"
#include "app/log_file.hpp"
#include "app/manager_host.hpp"
#include "app/panic_hook.hpp"
#include "app/second_instance.hpp"
#include "app/tray.hpp"
#include "commands/settings_commands.hpp"
#include "context/app_context.hpp"
#include "hotkeys/hotkey_text.hpp"
#include "migrations/startup_migrations.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_restore.hpp"
#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "platform/session_end_handshake.hpp"
#include "platform/single_instance.hpp"
#include "platform/spawner.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/notices.hpp"
#include "update/checker.hpp"
#include "update/install_update.hpp"
#include "update/update_service.hpp"

namespace vellumo::app {
namespace {

constexpr double kMinRestoredPopupSide = 200;
constexpr std::string_view kUpdateLogTarget = "vellumo_lib::update";

void start_log(const state::AppHandle& app) {
  if (auto started = start_log_file(store::data_dir(app), app.clock()); !started) {
    std::fprintf(stderr, "[vellumo] couldn't start the log file: %s\n", started.error().c_str());
    std::fflush(stderr);
  }
}

// Registers the hotkey for the text as read; the notices tell the user what
// became of it.
void register_hotkey(const state::AppHandle& app, const std::string& text) {
  const shell::Hotkey hotkey = hotkeys::parse_hotkey_or_default(text);
  if (auto registered = app.shell().hotkeys().register_hotkey(hotkey); !registered) {
    store::push_notice(app, "hotkey-failed", hotkeys::hotkey_failed_message(text, registered.error()));
    return;
  }
  hotkeys::hotkey_layout_notice(app, text);
}

void restore_popup_size(const state::AppHandle& app, const store::Config& config) {
  // A NaN fails both comparisons and skips the restore, like a side below 200.
  if (!(config.popup_width >= kMinRestoredPopupSide && config.popup_height >= kMinRestoredPopupSide)) return;
  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kPopupWindow)) return;
  (void)shell.set_size(state::kPopupWindow, shell::LogicalSize{config.popup_width, config.popup_height});
}

void install_session_end(const state::AppHandle& app) {
  shell::Shell* shell = &app.shell();
  if (!shell->has_window(state::kPopupWindow)) return;
  platform::SessionEndHooks hooks{
      .begin = [app] { return begin_session_end(app); },
      .done = [app] { return quit_was_acknowledged(app); },
      .timeout = kSessionEndTimeout,
  };
  (void)platform::install_session_end_handshake(
      app.desktop().session_end(), app.clock(), std::move(hooks),
      [shell](std::chrono::milliseconds wait) { return shell->pump_events(wait); });
}

// Runs `fn` on the main thread and waits for it there, a bounded time: the
// single-instance socket belongs to the main thread. False when it did not run in time.
bool on_main_thread(const state::AppHandle& app, std::function<void()> fn) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  app.shell().post([fn = std::move(fn), ran] {
    fn();
    ran->set_value();
  });
  return done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

// The hotkeys this program let go of for an update's new executable, kept to be
// registered again should it not start. Main thread.
using ReleasedHotkeys = std::shared_ptr<std::vector<shell::Hotkey>>;

// Before the process ends for an update's new executable: the windows go, the
// hotkeys are let go (this process holds them until it ends, which is only once the
// new one has registered its own), and the single-instance identifier is handed on,
// so the new process becomes the first instance instead of handing its launch over
// to this one; what it inherits for that is returned.
platform::Succession release_before_exit(const state::AppHandle& app, const ReleasedHotkeys& released) {
  shell::Shell& shell = app.shell();
  for (std::string_view label : {state::kManagerWindow, state::kPopupWindow}) {
    if (shell.has_window(label)) (void)shell.destroy(label);
  }
  auto succession = std::make_shared<platform::Succession>();
  if (!on_main_thread(app, [app, released, succession] {
        shell::HotkeyService& service = app.shell().hotkeys();
        for (const shell::Hotkey& hotkey : service.registered())
          if (service.unregister_hotkey(hotkey)) released->push_back(hotkey);
        *succession = app.desktop().single_instance().hand_on();
      })) {
    platform::log::warn(kUpdateLogTarget, "the single-instance socket was not handed on before the update started");
    return {};
  }
  return *succession;
}

// How a notice names a hotkey taken back: by the label of the text the settings hold
// for it ("Ctrl+Alt+V"), not by the key's code the service knows it by ("KeyV").
std::string hotkey_name(const state::AppHandle& app, const shell::Hotkey& hotkey) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(app.state().store_lock);
    if (auto config = store::load_config(app)) text = std::move(config->hotkey);
  }
  if (!text || hotkeys::parse_hotkey_or_default(*text) != hotkey) text = shell::format_hotkey(hotkey);
  return hotkeys::hotkey_label_text(*text);
}

// The new executable did not start: the program takes back what release_before_exit
// gave up, so that it stays reachable and whole. It takes the launches back (those
// made meanwhile waited for it) and its hotkeys, builds the popup again (the hotkey
// summons it) and opens the manager, whose page shows the failure.
void restore_after_failed_start(const state::AppHandle& app, const ReleasedHotkeys& released,
                                const std::string& failure) {
  const bool claimed = on_main_thread(app, [app, released] {
    app.desktop().single_instance().take_back();
    for (const shell::Hotkey& hotkey : std::exchange(*released, {})) {
      if (auto registered = app.shell().hotkeys().register_hotkey(hotkey); !registered)
        store::push_notice(app, "hotkey-failed", hotkeys::hotkey_failed_message(hotkey_name(app, hotkey), registered.error()));
    }
  });
  if (!claimed) platform::log::warn(kUpdateLogTarget, "the launches and the hotkey were not taken back in time");

  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kPopupWindow) && app.has_context()) {
    if (const context::WindowConfig* popup = context::find_window_config(app.context().windows, state::kPopupWindow)) {
      if (auto built = shell.build_window(*popup, {}); !built)
        platform::log::warn(kUpdateLogTarget, "couldn't build the popup again after the failed update: " + built.error());
    }
    std::optional<store::Config> config;
    {
      std::lock_guard lock(app.state().store_lock);
      if (auto loaded = store::load_config(app)) config = std::move(*loaded);
    }
    if (config) restore_popup_size(app, *config);
  }
  store::push_notice(app, "update-failed", "Couldn't install the update: " + failure);
  show_manager(app, {});
}

// The updater registers only in a build configured with a release feed and a public
// key that the system's package manager did not install (that one updates the copy
// itself): then the pending-update slot exists and the checker thread starts.
// Without them there is no slot and no thread, nothing is offered, and nothing is
// logged.
void register_updater(const state::AppHandle& app, std::span<const std::string> args) {
  if (!app.has_context() || !app.context().updater) return;
  if (update::installed_by_package_manager(app.identity().installer_kind)) return;
  const context::UpdaterSettings& settings = *app.context().updater;
  const auto released_hotkeys = std::make_shared<std::vector<shell::Hotkey>>();
  update::UpdateHooks hooks{
      .offer_in_tray = [app](const std::string& version) { offer_update_in_tray(app, version); },
      .open_manager =
          [app](std::optional<store::UpdateInfo> offer) {
            show_manager(app, offer ? Opening(OpenWithOffer{std::move(*offer)}) : Opening());
          },
      .before_exit = [app, released_hotkeys] { return release_before_exit(app, released_hotkeys); },
      .after_failed_start =
          [app, released_hotkeys](const std::string& failure) {
            restore_after_failed_start(app, released_hotkeys, failure);
          },
      .exit_process = {},
  };
  update::InstallOptions install{
      .launch_args = args.empty() ? std::vector<std::string>() : std::vector<std::string>(args.begin() + 1, args.end()),
      .installer_kind = app.identity().installer_kind,
      .executable = {},
      .exchange = {},
      .between_steps = {},
      .clock = &app.clock(),
  };
  const state::Identity& identity = app.identity();
  update::UpdaterOptions options =
      update::updater_options(settings, identity.product_name, identity.version, identity.installer_kind);
  // Quitting ends a request under way instead of waiting for the network.
  options.stop = &app.desktop().spawner().stop_signal();
  app.state().updater =
      std::make_shared<update::UpdateService>(update::Updater(std::move(options)), std::move(hooks), std::move(install));
  if (!update::start_update_checker(app))
    platform::log::warn(kUpdateLogTarget, "couldn't start the update checker thread");
}

}  // namespace

std::expected<void, std::string> setup(const state::AppHandle& app, std::span<const std::string> args) {
  state::AppState& state = app.state();

  start_log(app);
  install_panic_hook();
  // Before the first load of the library, which may find it unreadable.
  state.library_restorer = packs::make_pack_file_restorer();

  if (!has_hidden_argument(args)) show_manager(app, {});

  const migrations::StartupMigrations migrated = migrations::run_startup_migrations(
      app, app.desktop().autostart(), [&app] { packs::ensure_pack_files_at_start(app); });
  state.config_locked.store(migrated.config_locked);
  state.library_locked.store(migrated.library_locked);

  auto loaded = store::load_config(app);
  const store::Config config = loaded ? std::move(*loaded) : store::default_config();
  state.popup_seen.store(config.popup_seen);

  register_hotkey(app, migrated.pinned ? config.hotkey : store::read_raw_hotkey(app));
  restore_popup_size(app, config);
  commands::follow_theme(app, config.theme);

  auto menu = build_tray_menu(app, std::nullopt);
  if (!menu) return std::unexpected(menu.error());
  if (auto tray = app.shell().create_tray(tray_config(app, std::move(*menu))); !tray) {
    return std::unexpected(tray.error());
  }
  notice_missing_tray_host(app);

  (void)state.last_foreground.start_following(app.desktop().foreground());
  register_updater(app, args);
  install_session_end(app);
  return {};
}

bool begin_session_end(const state::AppHandle& app) {
  app.state().quit_acknowledged.store(false);
  app.state().session_ending.store(true);
  return ask_manager_to_quit(app);
}

bool quit_was_acknowledged(const state::AppHandle& app) { return app.state().quit_acknowledged.load(); }

}  // namespace vellumo::app
