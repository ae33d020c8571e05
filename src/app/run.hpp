#pragma once
// The program's start: builds the application context, claims the single instance,
// makes the window shell, assembles the application on it and the desktop, hands
// the main thread to the shell's loop and returns the process's exit code when the
// loop has ended.
//
//   int main(int argc, char** argv) {
//     auto desktop = platform::x11::make_desktop({});
//     std::unique_ptr<shell::Shell> shell;
//     return app::run(**desktop, context::embedded_assets(), {argv, argv + argc},
//                     std::filesystem::current_path(), [&](const context::AppContext& app,
//                                                           const std::filesystem::path& data_dir) { ... });
//   }
//
// Fatal stops print their sentence on standard error and return kPanicExitCode
// (101): the context thread cannot start ("unable to create thread with 8MiB
// stack: …"), the context cannot be built, the single-instance claim fails, or the
// shell cannot be made or run ("error while running Vellumo: …", which covers a
// failed set-up). A later launch that handed itself to the running process returns 0
// before any shell is made. With "--quit" it only asks the running process to quit:
// 0 once asked, 1 with a sentence on standard error when none runs or none answers.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "platform/desktop.hpp"
#include "shell/shell.hpp"
#include "state/app_handle.hpp"

namespace vellumo::app {

// Makes the window shell once the context exists (the real one serves the context's
// pages and keeps its website data in the data folder). The shell stays the
// factory's: it must outlive run.
using ShellFactory = std::function<std::expected<shell::Shell*, std::string>(const context::AppContext& context,
                                                                             const std::filesystem::path& data_dir)>;

// `args`: the command line, the program path first.
int run(platform::Desktop& desktop, const context::EmbeddedAssets& assets, std::vector<std::string> args,
        std::filesystem::path working_folder, const ShellFactory& make_shell);

// The handlers run gives the shell before it runs: dispatch_command for the pages'
// commands (with the manager host as their way to a prompt in the manager),
// on_window_event for both windows' events and hotkey_pressed for every report of
// the hotkey service, each behind the main thread's panic edge.
void register_handlers(const state::AppHandle& app);

// The emitter that carries the handle's events to the shell's pages.
state::Emitter shell_emitter(shell::Shell& shell);

}  // namespace vellumo::app
