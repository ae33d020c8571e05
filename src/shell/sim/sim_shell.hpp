#pragma once
// The recorded, scriptable window shell. Everything runs inline on the calling
// thread, which stands in for the main thread; posted closures wait in a queue
// until the test (or pump_events) runs them.
//
// Like a real shell, it raises window events re-entrantly: hide() or destroy() of
// the focused window delivers "focus lost" to the handler before it returns, and
// set_focus() delivers "focus lost" for the window that had the focus, then
// "focus gained", both inside the call. The trace records operations when they
// start and events when they are delivered, so nesting shows in the order:
//   "hide popup", "event popup focus-lost", (what the handler did), ...
//
// Trace entries: "build <label>", "show <label>", "hide <label>",
// "unminimize <label>", "set_focus <label>", "destroy <label>",
// "set_position <label> <x>,<y>", "set_size <label> <w>x<h>", "emit <event>",
// "emit_to <label> <event>", "create_tray <id>", "set_tray_menu <id>",
// "exit <code>", "pump <ms>ms", "invoke <label> <command>",
// "event <label> focus-gained|focus-lost|close-requested|destroyed";
// an operation that fails adds " failed". Reads are not traced.
//
// With a SimForeground attached, each window gets a desktop window of this process,
// focusing a window makes it the desktop's foreground window, and when the focus
// leaves the program's windows (hide or destroy of the focused one) the window
// that was in front before comes back, as on a real desktop.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_foreground.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "shell/shell.hpp"
#include "shell/sim/sim_dialogs.hpp"
#include "shell/sim/sim_hotkeys.hpp"

namespace vellumo::shell::sim {

struct SimWindow {
  context::WindowConfig config;
  std::vector<InitScript> scripts;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  PhysicalPosition position;
  PhysicalSize outer_size;
  PhysicalSize inner_size;
  double scale_factor = 1.0;
  platform::WindowId native = platform::kNoWindow;
};

struct Emitted {
  std::optional<std::string> target;  // nullopt: to every page
  std::string event;
  json::Value payload;
};

// A page's call made through invoke(); `result` is set once it is answered.
struct SimCall {
  bool handled = false;
  std::optional<CommandResult> result;
};

class SimShell : public Shell {
 public:
  explicit SimShell(platform::sim::VirtualClock& clock, platform::sim::SimForeground* foreground = nullptr);

  // ---- Shell ----
  std::expected<int, std::string> run(std::span<const context::WindowConfig> declarations, Setup setup) override;
  void post(std::function<void()> fn) override;
  void exit(int code) override;
  bool pump_events(std::chrono::milliseconds max_wait) override;
  void set_command_handler(CommandHandler handler) override;
  void set_window_event_handler(WindowEventHandler handler) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> build_window(const context::WindowConfig& declaration,
                                                std::vector<InitScript> scripts) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<void, std::string> set_focus(std::string_view label) override;
  std::expected<void, std::string> destroy(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) override;
  std::expected<bool, std::string> is_focused(std::string_view label) override;
  std::expected<PhysicalPosition, std::string> outer_position(std::string_view label) override;
  std::expected<PhysicalSize, std::string> outer_size(std::string_view label) override;
  std::expected<PhysicalSize, std::string> inner_size(std::string_view label) override;
  std::expected<double, std::string> scale_factor(std::string_view label) override;
  std::expected<void, std::string> set_position(std::string_view label, PhysicalPosition position) override;
  std::expected<void, std::string> set_size(std::string_view label, LogicalSize size) override;
  std::expected<platform::WindowId, std::string> native_window(std::string_view label) override;
  std::expected<CursorPosition, std::string> cursor_position() override;
  std::expected<std::optional<Monitor>, std::string> monitor_from_point(double x, double y) override;
  bool primary_button_down() override;
  std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) override;
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const json::Value& payload) override;
  std::expected<void, std::string> create_tray(TrayConfig config) override;
  bool has_tray(std::string_view id) override;
  bool tray_host_present() override;
  std::expected<void, std::string> set_tray_menu(std::string_view id, Menu menu) override;
  void set_color_scheme(ColorScheme scheme) override;
  void paste_started() override;
  void paste_finished() override;
  SimHotkeys& hotkeys() override { return hotkeys_; }
  SimDialogs& dialogs() override { return dialogs_; }

  // ---- scripting: failures ----
  // The next `times` calls of `op` (-1: every call) on `label` fail with `error`.
  // `op` is the method name ("show", "hide", "set_focus", "is_visible",
  // "inner_size", "build_window", "emit", "emit_to", "create_tray",
  // "set_tray_menu", "cursor_position", "monitor_from_point", ...). `label` is the
  // window label, the event name for "emit", the tray id for tray operations, and
  // "" for calls without one; "*" matches any.
  void fail(std::string op, std::string label, std::string error, int times = 1);

  // ---- scripting: the user and the desktop ----
  // The user closes the window (close button, Alt+F4): "close requested", and
  // unless the handler prevented it, the window is destroyed. Returns whether it closed.
  bool request_close(std::string_view label);
  // The user clicks into the window (it must be visible).
  void user_focus(std::string_view label);
  // The user clicks into another program: the window loses the focus, and that
  // program's window (if given) comes to the front.
  void user_blur(std::string_view label, platform::WindowId to = platform::kNoWindow);
  void user_minimize(std::string_view label);
  // The window as the shell holds it (geometry may be changed in place); null when absent.
  SimWindow* find_window(std::string_view label);
  void set_cursor(std::optional<CursorPosition> position);
  void add_monitor(Monitor monitor);
  void set_primary_button(bool down);

  // ---- scripting: pages and tray ----
  // A page's command call from the window `label`, delivered to the handler now.
  std::shared_ptr<SimCall> invoke(std::string_view label, std::string_view name, json::Value args = json::Object{});
  // Delivers a tray menu choice or icon event to the tray's handlers; false when absent.
  bool tray_menu_click(std::string_view tray_id, std::string_view item_id);
  bool tray_icon_event(std::string_view tray_id, TrayIconEvent event);
  // A desktop without anything that shows tray icons (there is one by default).
  void set_tray_host(bool present);

  // ---- the main thread's queue ----
  // Runs posted closures, including those posted meanwhile; returns how many ran.
  std::size_t run_posted();
  std::size_t posted_pending() const;

  // ---- inspection ----
  std::vector<std::string> trace() const;
  void clear_trace();
  std::vector<Emitted> emitted() const;
  void clear_emitted();
  std::optional<int> exit_code() const;  // the first exit requested
  std::vector<std::string> labels() const;
  std::optional<TrayConfig> tray(std::string_view id) const;
  ColorScheme color_scheme() const;
  // What the shell heard of pastes, in order: whether one started or finished, when on
  // the clock, and how many trace entries came before.
  struct PasteNote {
    bool started = false;
    std::chrono::steady_clock::time_point at;
    std::size_t trace_size = 0;
    friend bool operator==(const PasteNote&, const PasteNote&) = default;
  };
  std::vector<PasteNote> paste_notes() const;
  void clear_paste_notes();

 private:
  using Events = std::vector<WindowEvent>;
  void note(std::string entry);                                            // lock held
  std::optional<std::string> take_failure(std::string_view op, std::string_view label);  // lock held
  SimWindow* window_locked(std::string_view label);                       // lock held
  std::expected<SimWindow*, std::string> begin_window_op_locked(std::string_view op, std::string_view label,
                                                                const std::string& entry);  // lock held
  // Focus bookkeeping, lock held; desktop effects are returned for after the unlock.
  struct DesktopEffect {
    platform::WindowId activate = platform::kNoWindow;
    platform::WindowId forget = platform::kNoWindow;
  };
  void focus_locked(SimWindow& w, Events& events, DesktopEffect& effect);
  void lose_focus_locked(SimWindow& w, Events& events, DesktopEffect& effect, bool leaving_program);
  bool owns_native(platform::WindowId id) const;  // lock held
  void finish(Events events, DesktopEffect effect);  // no lock held
  std::expected<void, std::string> destroy_impl(std::string_view label, bool traced);

  platform::sim::VirtualClock* clock_;
  platform::sim::SimForeground* foreground_;
  SimHotkeys hotkeys_;
  SimDialogs dialogs_;

  mutable std::mutex mutex_;
  CommandHandler command_handler_;
  WindowEventHandler event_handler_;
  std::map<std::string, SimWindow, std::less<>> windows_;
  platform::WindowId next_native_ = 0x5100001;
  platform::WindowId before_focus_ = platform::kNoWindow;
  struct Failure {
    std::string op, label, error;
    int times;
  };
  std::vector<Failure> failures_;
  std::optional<CursorPosition> cursor_;
  std::vector<Monitor> monitors_;
  bool primary_down_ = false;
  std::map<std::string, TrayConfig, std::less<>> trays_;
  bool tray_host_ = true;
  ColorScheme color_scheme_ = ColorScheme::desktop;
  std::vector<PasteNote> paste_notes_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::string> trace_;
  std::vector<Emitted> emitted_;
  std::vector<int> exits_;
};

}  // namespace vellumo::shell::sim
