#include "app/manager_host.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "app/panic_hook.hpp"
#include "context/app_context.hpp"
#include "events/events.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"

namespace vellumo::app {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib";

// Starts a job on the desktop's spawner behind the panic edge.
bool spawn(const state::AppHandle& app, std::string name, std::function<void()> job) {
  return app.desktop().spawner().spawn(std::move(name), at_thread_edge(std::move(job)));
}

// A delay on the clock that the end of the program cuts short; false then.
bool wait(const state::AppHandle& app, std::chrono::nanoseconds delay) {
  return app.clock().sleep_unless_stopped(delay, app.desktop().spawner().stop_signal());
}

}  // namespace

std::string opening_init_script(const Opening& opening) {
  json::Object object;
  if (const auto* edit = std::get_if<OpenToEdit>(&opening)) {
    object.insert_or_assign("edit", edit->id);
  } else if (std::holds_alternative<OpenWithOffer>(opening)) {
    object.insert_or_assign("offer", true);
  }
  return "window.__VELLUMO_OPENING__ = " + json::write(json::Value(std::move(object)), json::Style::compact) + ";";
}

std::string packs_folder_init_script(const state::AppHandle& app) {
  std::string folder = store::packs_dir(app).string();
  folder += '/';
  return "window.__VELLUMO_PACKS_FOLDER__ = " + json::write(json::Value(std::move(folder)), json::Style::compact) + ";";
}

std::string appearance_init_script(const state::AppHandle& app) {
  json::Object object;
  auto config = [&] {
    std::lock_guard lock(app.state().store_lock);
    return store::load_config(app);
  }();
  if (config) {
    const std::pair<const char*, const std::string*> keys[] = {
        {"theme", &config->theme}, {"palette", &config->palette}, {"density", &config->density},
        {"scale", &config->scale}, {"font", &config->font},       {"codeFont", &config->code_font},
    };
    for (const auto& [key, value] : keys) object.insert_or_assign(key, *value);
  }
  return "window.__VELLUMO_APPEARANCE__ = " + json::write(json::Value(std::move(object)), json::Style::compact) + ";";
}

void show_manager(const state::AppHandle& app, Opening opening) {
  state::AppState& state = app.state();
  state.manager_generation.fetch_add(1);
  shell::Shell& shell = app.shell();

  if (shell.has_window(state::kManagerWindow)) {
    (void)shell.show(state::kManagerWindow);
    (void)shell.unminimize(state::kManagerWindow);
    (void)shell.set_focus(state::kManagerWindow);
    if (const auto* edit = std::get_if<OpenToEdit>(&opening)) {
      (void)events::emit_edit_prompt(app, edit->id);
    } else if (const auto* offer = std::get_if<OpenWithOffer>(&opening)) {
      (void)events::emit_update_offer(app, offer->update);
    }
    return;
  }

  // A build is under way: the window it makes opens with the intent of the request
  // that started it.
  if (state.opening_manager.exchange(true)) return;
  const bool started =
      spawn(app, "open-manager", [app, opening = std::move(opening)] { open_manager_thread(app, opening); });
  if (!started) {
    platform::log::warn(kLogTarget, "couldn't open the manager: no thread could be started for it");
    state.opening_manager.store(false);
  }
}

std::expected<void, std::string> build_manager_window(const state::AppHandle& app, const Opening& opening) {
  const context::WindowConfig* declaration = context::find_window_config(app.context().windows, state::kManagerWindow);
  if (!declaration) return std::unexpected(std::string("the application context declares no manager window"));
  shell::Shell& shell = app.shell();
  std::vector<shell::InitScript> scripts{
      {opening_init_script(opening), true}, {packs_folder_init_script(app), true}, {appearance_init_script(app), true}};
  if (auto built = shell.build_window(*declaration, std::move(scripts)); !built) {
    return std::unexpected(built.error());
  }
  (void)shell.set_focus(state::kManagerWindow);
  return {};
}

void open_manager_thread(const state::AppHandle& app, const Opening& opening) {
  // The flag is cleared however the build ends, so the next request can try again.
  struct ClearOnExit {
    state::AppState& state;
    ~ClearOnExit() { state.opening_manager.store(false); }
  } clear{app.state()};
  if (auto built = build_manager_window(app, opening); !built) {
    platform::log::warn(kLogTarget, "couldn't open the manager: " + built.error());
  }
}

namespace {

// Asks the manager page to flush for quit request `request`.
bool ask_manager_to_quit(const state::AppHandle& app, std::uint64_t request) {
  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kManagerWindow)) return false;
  return events::emit_quit_requested(app, request).has_value();
}

// Launches that gave up waiting leave their entries; the newest few are kept.
constexpr std::size_t kQuitCallersKept = 32;

}  // namespace

bool ask_manager_to_quit(const state::AppHandle& app) {
  return ask_manager_to_quit(app, app.state().quit_requests.fetch_add(1) + 1);
}

void request_quit(const state::AppHandle& app, std::uint64_t caller) {
  app.state().session_ending.exchange(false);
  const std::uint64_t request = app.state().quit_requests.fetch_add(1) + 1;
  if (caller != 0) {
    app.state().quit_callers.with([&](std::vector<std::pair<std::uint64_t, std::uint64_t>>& callers) {
      if (callers.size() >= kQuitCallersKept) callers.erase(callers.begin());
      callers.emplace_back(request, caller);
    });
  }
  if (ask_manager_to_quit(app, request)) {
    if (spawn(app, "quit-watchdog", [app, request] { exit_after_delay_thread(app, request); })) return;
    // Without the watchdog an unresponsive page would keep the program running.
  }
  app.shell().exit(0);
}

void exit_after_delay_thread(const state::AppHandle& app, std::uint64_t request) {
  if (!wait(app, kQuitDelay)) return;  // the program is ending already
  // The page called this quit off: an edit it could not save would be lost.
  if (app.state().quit_cancelled.load() >= request) return;
  app.shell().exit(0);
}

void release_closed_manager(const state::AppHandle& app) {
  const std::uint64_t generation = app.state().manager_generation.load();
  if (!spawn(app, "manager-release", [app, generation] { release_closed_manager_thread(app, generation); })) {
    platform::log::warn(kLogTarget, "couldn't let the closed manager go: no thread could be started for it");
  }
}

void release_closed_manager_thread(const state::AppHandle& app, std::uint64_t generation) {
  if (!wait(app, kManagerReleaseDelay)) return;
  // A change the data folder refused is still held by the page, which tries it again
  // until it is stored: letting the page go would lose it. It is let go once a save
  // has gone through.
  while (app.state().library_save_failing.load()) {
    if (!wait(app, kManagerReleaseDelay)) return;
    if (app.state().manager_generation.load() != generation) return;
  }
  if (app.state().manager_generation.load() != generation) return;
  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kManagerWindow)) return;
  const auto visible = shell.is_visible(state::kManagerWindow);
  if (!visible || *visible) return;
  if (auto destroyed = shell.destroy(state::kManagerWindow); !destroyed) {
    platform::log::warn(kLogTarget, "couldn't let the closed manager go: " + destroyed.error());
  }
}

}  // namespace vellumo::app
