#include "app/run.hpp"

#include <cstdio>
#include <optional>
#include <source_location>
#include <span>
#include <utility>

#include "app/hotkey_handler.hpp"
#include "app/lock_checked_shell.hpp"
#include "app/manager_host.hpp"
#include "app/panic_hook.hpp"
#include "app/second_instance.hpp"
#include "app/setup.hpp"
#include "app/window_events.hpp"
#include "commands/dispatch.hpp"
#include "context/app_context.hpp"
#include "context/context_thread.hpp"
#include "json/reader.hpp"
#include "platform/shell_services.hpp"
#include "platform/spawner.hpp"
#include "store/data_dir.hpp"
#include "update/install_update.hpp"
#include "update/start_report.hpp"

namespace vellumo::app {
namespace {

int fatal(const std::string& sentence) {
  std::fprintf(stderr, "%s\n", sentence.c_str());
  std::fflush(stderr);
  return kPanicExitCode;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it:
// the main thread's stack is left for the shell.
std::expected<context::AppContext, std::string> create_context(platform::Spawner& spawner,
                                                               const context::EmbeddedAssets& assets) {
  std::optional<context::AppContext> built;
  auto ran =
      spawner.run_joined("context", context::kContextStackBytes, [&] { built.emplace(context::context(assets)); });
  if (!ran) return std::unexpected("unable to create thread with 8MiB stack: " + ran.error());
  if (!*ran || !built) return std::unexpected(std::string("the application context failed during its creation"));
  return std::move(*built);
}

// `vellumo --quit`: sends the quit request to the running copy, whose quit then runs
// as the tray's Quit does, and waits for that copy to end. It never becomes the
// running copy itself: nothing is built, no window shows. It ends 0 only once the
// running copy has ended; a copy that took the request and still runs (one that
// cannot quit now, or an older one that opens its manager instead) is said, with 1;
// a copy that refused says why, and that is said as soon as it comes.
int quit_running_copy(platform::Desktop& desktop) {
  auto sent = desktop.single_instance().message_running(identity::kIdentifier, kQuitRequest, kQuitWait);
  if (sent && sent->copy == platform::RunningCopy::Ended) return 0;
  std::string sentence;
  if (!sent) {
    sentence = sent.error();
  } else if (sent->copy == platform::RunningCopy::NotRunning) {
    sentence = kNothingToQuit;
  } else if (sent->copy == platform::RunningCopy::Answered) {
    // The running copy refused, and said why (an edit that couldn't be saved).
    sentence = sent->answer;
  } else {
    sentence = kStillRunning;
  }
  std::fprintf(stderr, "%s\n", sentence.c_str());
  std::fflush(stderr);
  return 1;
}

}  // namespace

state::Emitter shell_emitter(shell::Shell& shell) {
  return [target = &shell](std::string_view event, std::string_view payload_json) {
    auto payload = json::parse(payload_json);
    (void)target->emit(event, payload ? std::move(*payload) : json::Value());
  };
}

void register_handlers(const state::AppHandle& app) {
  shell::Shell& shell = app.shell();
  shell.hotkeys().set_handler([app](const shell::Hotkey& hotkey, shell::HotkeyState state) {
    // A release arrives on the service's watcher thread, which is not the main thread.
    if (state == shell::HotkeyState::Released) {
      at_thread_edge([&] { hotkey_pressed(app, hotkey, state); })();
    } else {
      at_main_thread_edge([&] { hotkey_pressed(app, hotkey, state); });
    }
  });
  commands::ProgramHooks hooks;
  hooks.open_manager_to_edit = [app](std::string_view id) { show_manager(app, OpenToEdit{std::string(id)}); };
  shell.set_command_handler([app, hooks](shell::CommandCall& call) {
    bool handled = false;
    at_main_thread_edge([&] { handled = commands::dispatch_command(app, call, hooks); });
    return handled;
  });
  shell.set_window_event_handler(
      [app](shell::WindowEvent& event) { at_main_thread_edge([&] { on_window_event(app, event); }); });
}

int run(platform::Desktop& desktop, const context::EmbeddedAssets& assets, std::vector<std::string> args,
        std::filesystem::path working_folder, const ShellFactory& make_shell) {
  mark_main_thread();
  // Taken before any thread runs: a copy started by an update tells the copy that
  // started it once its set-up is done.
  update::StartReport start_report = update::StartReport::from_environment();
  if (has_quit_argument(args)) return quit_running_copy(desktop);
  platform::claim_app_user_model_id(desktop, identity::kIdentifier);

  auto created = create_context(desktop.spawner(), assets);
  if (!created) return fatal(created.error());
  const context::AppContext ctx = std::move(*created);

  // The single-instance guard comes first: a later launch hands itself over here
  // and ends before any shell or window exists. Messages arrive on the main loop,
  // so the handle is there by the time one is delivered.
  state::AppState state;
  std::optional<state::AppHandle> app;
  auto role = desktop.single_instance().claim(
      ctx.identity.identifier, encode_instance_message(working_folder.string(), args), [&app](std::string message) {
        if (app) on_instance_message(*app, message);
      });
  if (!role) return fatal("error while running Vellumo: " + role.error());
  if (*role == platform::InstanceRole::HandedOver) return 0;

  state::AppHandle handle(state, desktop.data_root(), desktop.clock());
  auto made = make_shell(ctx, store::data_dir(handle));
  if (!made) return fatal("error while running Vellumo: " + made.error());
  LockCheckedShell shell(**made, state);
  // The threads the program started (workers, watchdog, release timer, commands)
  // hold the handle: they are stopped and joined before the shell, the handle and
  // the state go, however run ends.
  struct JoinThreads {
    platform::Spawner& spawner;
    ~JoinThreads() { spawner.stop_and_join(); }
  } join_threads{desktop.spawner()};
  handle.set_emitter(shell_emitter(shell));
  handle.attach_shell(shell);
  handle.attach_desktop(desktop);
  handle.attach_context(ctx);
  app = handle;
  register_handlers(handle);

  auto ran = shell.run(ctx.windows, [&]() -> std::expected<void, std::string> {
    std::expected<void, std::string> done;
    at_main_thread_edge([&] { done = setup(handle, args); });
    if (done) {
      start_report.tell();
      update::remove_install_leftovers(handle);
    }
    return done;
  });
  if (!ran) {
    log_panic(std::source_location::current());
    return fatal("error while running Vellumo: " + ran.error());
  }
  return *ran;
}

}  // namespace vellumo::app
