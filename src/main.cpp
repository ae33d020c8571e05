// The vellumo executable: the real desktop (X11) and window shell (GTK with
// WebKitGTK) around the application library, which does everything else.
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/panic_hook.hpp"
#include "app/run.hpp"
#include "context/embedded_assets.hpp"
#include "platform/memory.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "shell/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  using namespace vellumo;
  platform::keep_freed_memory_for_reuse();

  auto desktop = platform::x11::make_desktop({});
  if (!desktop) {
    std::fprintf(stderr, "error while running Vellumo: %s\n", desktop.error().c_str());
    return app::kPanicExitCode;
  }

  // A working folder that cannot be named (removed meanwhile) only goes unnamed in
  // the message a later launch hands over; nothing uses it.
  std::error_code ec;
  const std::filesystem::path working_folder = std::filesystem::current_path(ec);

  // Declared after the desktop, so it goes first at the end.
  std::unique_ptr<shell::Shell> window_shell;
  return app::run(**desktop, context::embedded_assets(), std::vector<std::string>(argv, argv + argc), working_folder,
                  [&window_shell](const context::AppContext& app,
                                  const std::filesystem::path& data_dir) -> std::expected<shell::Shell*, std::string> {
                    auto made = shell::gtk::make_shell(shell::gtk::shell_options(app, data_dir));
                    if (!made) return std::unexpected(made.error());
                    window_shell = std::move(*made);
                    return window_shell.get();
                  });
}
