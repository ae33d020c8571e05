#pragma once
// The window shell the program runs in: its two web-page windows addressed by
// label, the commands and events between pages and native code, the tray icon,
// the global hotkey service, file dialogs and the main loop. Portable code holds a
// Shell& and never includes a GTK or WebKit header; shell/gtk and shell/sim
// implement it.
//
// Threading contract:
// - The main loop owns the main thread. Command calls, window events, tray events,
//   hotkey presses and posted closures all run there, one at a time.
// - post() and exit() are safe from any thread.
// - Window and tray operations are safe from any thread: called elsewhere, the
//   shell carries them to the main thread and waits for their result. Do not call
//   them from another thread while holding a lock the main thread may wait for.
// - Emits are safe from any thread and never wait: called elsewhere, they are
//   queued for the main thread (so a command may emit while holding store_lock).
// - Re-entrancy: on the main thread, an operation that changes a window's
//   visibility or focus (show, hide, set_focus, destroy, building a focused window)
//   may deliver window events to the handler before it returns. Issue such calls
//   only with no lock held that the window-event handler takes (store_lock).
// - Every window operation on a label that has no window fails with
//   window_not_found_text(label).
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/window_config.hpp"
#include "json/value.hpp"
#include "platform/window_id.hpp"
#include "shell/command.hpp"
#include "shell/dialogs.hpp"
#include "shell/geometry.hpp"
#include "shell/hotkey.hpp"
#include "shell/tray.hpp"
#include "shell/window_event.hpp"

namespace vellumo::shell {

// A script the page runs before its own scripts, on every load of the window.
struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

using Setup = std::function<std::expected<void, std::string>()>;

// The colour scheme of what the desktop's toolkit draws inside the windows (the list of
// a page's drop-down is one): the desktop's own, or light or dark whatever it prefers.
enum class ColorScheme { desktop, light, dark };

class Shell {
 public:
  virtual ~Shell() = default;

  // ---- running --------------------------------------------------------------
  // Builds every declaration whose `create` is set (hidden unless `visible`), runs
  // `setup` on the main thread, then runs the main loop until exit(). Returns the
  // exit code, or the error of a failed build or set-up (the loop never starts).
  // Set the handlers before calling it.
  virtual std::expected<int, std::string> run(std::span<const context::WindowConfig> declarations,
                                              Setup setup) = 0;
  // Runs `fn` on the main thread, after the current callback returns. Any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Ends the main loop; the process then exits with `code`. Any thread.
  virtual void exit(int code) = 0;
  // Main thread, from inside a callback: waits up to `max_wait` for events (less
  // when one arrives), then handles every pending one, which may run commands,
  // window events and posted closures. Returns true when an exit request was seen;
  // the request stays pending, so the main loop still ends afterwards.
  virtual bool pump_events(std::chrono::milliseconds max_wait) = 0;

  // ---- handlers (set before run) ----------------------------------------------
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;

  // ---- windows by label -------------------------------------------------------
  virtual bool has_window(std::string_view label) = 0;
  // Builds a window from its declaration with the scripts, and shows (and focuses)
  // it as the declaration says. Called from another thread, it waits for the build.
  virtual std::expected<void, std::string> build_window(const context::WindowConfig& declaration,
                                                        std::vector<InitScript> scripts) = 0;
  virtual std::expected<void, std::string> show(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
  virtual std::expected<void, std::string> set_focus(std::string_view label) = 0;
  virtual std::expected<void, std::string> destroy(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_visible(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_focused(std::string_view label) = 0;
  // Outer = with the frame; inner = the page's area. Physical pixels.
  virtual std::expected<PhysicalPosition, std::string> outer_position(std::string_view label) = 0;
  virtual std::expected<PhysicalSize, std::string> outer_size(std::string_view label) = 0;
  virtual std::expected<PhysicalSize, std::string> inner_size(std::string_view label) = 0;
  virtual std::expected<double, std::string> scale_factor(std::string_view label) = 0;
  // Moves the window's outer top-left corner.
  virtual std::expected<void, std::string> set_position(std::string_view label, PhysicalPosition position) = 0;
  // Sets the inner size in logical pixels.
  virtual std::expected<void, std::string> set_size(std::string_view label, LogicalSize size) = 0;
  // The desktop's id of the window, comparable with Foreground::foreground_window().
  virtual std::expected<platform::WindowId, std::string> native_window(std::string_view label) = 0;

  // ---- pointer and monitors ---------------------------------------------------
  virtual std::expected<CursorPosition, std::string> cursor_position() = 0;
  // The monitor that holds the point (physical pixels), nullopt when none does.
  virtual std::expected<std::optional<Monitor>, std::string> monitor_from_point(double x, double y) = 0;
  // Whether the primary (left) mouse button is held down now.
  virtual bool primary_button_down() = 0;

  // ---- events to the pages ----------------------------------------------------
  // To every page that listens for the name; never waits for a page.
  virtual std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) = 0;
  // To the page of the one window; an error when that window does not exist (known
  // only on the main thread: from elsewhere a missing window just gets nothing).
  virtual std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                   const json::Value& payload) = 0;

  // ---- tray -------------------------------------------------------------------
  virtual std::expected<void, std::string> create_tray(TrayConfig config) = 0;
  virtual bool has_tray(std::string_view id) = 0;
  virtual std::expected<void, std::string> set_tray_menu(std::string_view id, Menu menu) = 0;
  // Whether the desktop has anything that shows tray icons now; where it has not, the
  // icon and its menu stay out of reach.
  virtual bool tray_host_present() = 0;

  // ---- appearance -----------------------------------------------------------------
  // The pages draw their own colours; the parts the toolkit draws for them follow this.
  // Any thread; never waits (the change reaches the main loop in turn).
  virtual void set_color_scheme(ColorScheme scheme) = 0;

  // ---- keys typed around a paste ----------------------------------------------------
  // A pick closes the popup as Escape does: its page asks for the keys typed from then
  // on to go back to the window below (the shell holds them meanwhile). A paste types
  // its own keys into that window, and the keys typed after the pick belong behind them.
  // Main thread: a paste into the window below goes ahead: keys held for the popup's
  // close wait for it to finish, within a bound.
  virtual void paste_started() = 0;
  // Any thread: the paste has typed its own keys and the window has taken the text, or
  // it types nothing more (it failed, gave up or was cut short). The keys held for it go
  // to the window that has the focus now. Each paste_started is followed by one of these.
  virtual void paste_finished() = 0;

  // ---- facilities ---------------------------------------------------------------
  virtual HotkeyService& hotkeys() = 0;
  virtual Dialogs& dialogs() = 0;
};

// The error of a window operation on a label that has no window.
std::string window_not_found_text(std::string_view label);

}  // namespace vellumo::shell
