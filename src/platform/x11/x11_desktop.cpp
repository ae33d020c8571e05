#include "platform/x11/x11_desktop.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/x11/ewmh_foreground.hpp"
#include "platform/x11/notify_toasts.hpp"
#include "platform/x11/signal_session_end.hpp"
#include "platform/x11/socket_single_instance.hpp"
#include "platform/x11/x_clipboard.hpp"
#include "platform/x11/xdg_autostart.hpp"
#include "platform/x11/xdg_shell_open.hpp"
#include "platform/x11/xkb_layouts.hpp"
#include "platform/x11/xtest_keyboard.hpp"
#include "vellumo/identity.hpp"

namespace vellumo::platform::x11 {
namespace {

// X11 has no process integrity levels: our own level is unknown, so every target
// window counts as one that takes input.
class NoIntegrityLevels final : public Processes {
 public:
  std::optional<std::uint32_t> own_integrity_level() override { return std::nullopt; }
  ProcessLevel process_integrity_level(ProcessId) override { return {ProcessAccess::Failed, std::nullopt}; }
};

std::filesystem::path this_program() {
  // An AppImage runs from a temporary mount that is gone after it ends; the file to
  // start again is the one it names.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage == '/') {
    std::error_code ec;
    if (std::filesystem::is_regular_file(appimage, ec)) return appimage;
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

bool valid_app_id(std::string_view id) {
  // A desktop-file name: dot-separated elements of letters, digits, '_' and '-',
  // none empty or starting with a digit.
  if (id.empty() || id.size() > 255) return false;
  bool element_start = true;
  for (char c : id) {
    if (c == '.') {
      if (element_start) return false;
      element_start = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return false;
    if (element_start && digit) return false;
    element_start = false;
  }
  return !element_start;
}

class X11Desktop final : public Desktop {
 public:
  X11Desktop(DesktopOptions options, std::unique_ptr<XClipboard> clipboard,
             std::unique_ptr<EwmhForeground> foreground)
      : clipboard_(std::move(clipboard)),
        foreground_(std::move(foreground)),
        toasts_(options.product_name),
        autostart_(options.identifier, options.product_name,
                   options.executable.empty() ? this_program() : options.executable),
        session_end_(options.main_context, std::move(options.after_session_end)),
        single_instance_(options.product_name, options.main_context) {}

  Clipboard& clipboard() override { return *clipboard_; }
  Keyboard& keyboard() override { return keyboard_; }
  Foreground& foreground() override { return *foreground_; }
  Processes& processes() override { return processes_; }
  Layouts& layouts() override { return layouts_; }
  Toasts& toasts() override { return toasts_; }
  ShellOpen& shell_open() override { return shell_open_; }
  Autostart& autostart() override { return autostart_; }
  SessionEnd& session_end() override { return session_end_; }
  SingleInstance& single_instance() override { return single_instance_; }
  Clock& clock() override { return system_clock(); }
  Spawner& spawner() override { return *spawner_; }

  std::expected<void, std::string> claim_app_id(std::string_view id) override {
    if (!valid_app_id(id)) return std::unexpected(std::string("it isn't a valid desktop-file name"));
    // The program name is what the toolkit names the windows' class and startup
    // notification after, so the session ties them to the desktop file of that name.
    g_set_prgname(std::string(id).c_str());
    return {};
  }

  std::filesystem::path data_root() override {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home == '/' ? home : g_get_home_dir()) / ".local" / "share";
  }

 private:
  std::unique_ptr<XClipboard> clipboard_;
  std::unique_ptr<EwmhForeground> foreground_;
  XTestKeyboard keyboard_;
  NoIntegrityLevels processes_;
  XkbLayouts layouts_;
  NotifyToasts toasts_;
  XdgShellOpen shell_open_;
  XdgAutostart autostart_;
  SignalSessionEnd session_end_;
  SocketSingleInstance single_instance_;
  // Last, so its threads are joined before the services they use go.
  std::unique_ptr<Spawner> spawner_ = new_system_spawner();
};

}  // namespace

std::expected<std::unique_ptr<Desktop>, std::string> make_desktop(DesktopOptions options) {
  if (options.identifier.empty()) options.identifier = identity::kIdentifier;
  if (options.product_name.empty()) options.product_name = identity::kProductName;
  auto clipboard = XClipboard::create();
  if (!clipboard) return std::unexpected(clipboard.error());
  auto foreground = EwmhForeground::create(options.main_context);
  if (!foreground) return std::unexpected(foreground.error());
  return std::unique_ptr<Desktop>(new X11Desktop(std::move(options), std::move(*clipboard), std::move(*foreground)));
}

}  // namespace vellumo::platform::x11
