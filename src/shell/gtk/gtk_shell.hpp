#pragma once
// The real window shell on Linux desktops: GTK 3 windows holding WebKitGTK 4.1 views
// of one shared web context, the "vellumo" scheme serving the embedded pages, the
// page bridge, the X11 global hotkey, the AppIndicator tray and native file dialogs.
// It implements shell::Shell with the threading contract stated there.
//
//   auto shell = shell::gtk::make_shell(shell::gtk::shell_options(app_context, data_dir));
//   if (!shell) { /* no X display: the error says so */ }
//   (*shell)->set_command_handler(...); (*shell)->set_window_event_handler(...);
//   return (*shell)->run(app_context.windows, setup);
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "context/shell_grants.hpp"
#include "shell/shell.hpp"

namespace vellumo::shell::gtk {

#ifdef NDEBUG
inline constexpr bool kDeveloperBuild = false;
#else
inline constexpr bool kDeveloperBuild = true;
#endif

struct ShellOptions {
  // The page table the scheme serves; its data must outlive the shell.
  context::EmbeddedAssets assets;
  // Which of the shell's own commands each window may call.
  std::span<const context::ShellGrant> grants = context::shell_grants();
  // Where the pages' website data (local storage above all) persists.
  std::filesystem::path website_data_dir;
  // The program's name for the desktop: WM_CLASS and the tray's bus name prefix.
  std::string program_name = "vellumo";
  // The name people read ("Vellumo").
  std::string application_name = "Vellumo";
  Icon window_icon;
  // The window the global hotkey summons: keys typed from a press until it has the
  // focus are held for it (SummonGrab).
  std::string summoned_window = "popup";
  // The web inspector in the pages; off in release builds.
  bool developer_extras = kDeveloperBuild;
};

// The options for the program itself: its pages, grants, names and icon, with the
// website data in the folder "webview" of `data_dir`.
ShellOptions shell_options(const context::AppContext& app, const std::filesystem::path& data_dir);

// Main thread, before anything else touches GTK: connects to the X display named by
// DISPLAY. The error says why there is no shell (no display, above all).
std::expected<std::unique_ptr<Shell>, std::string> make_shell(ShellOptions options);

}  // namespace vellumo::shell::gtk
