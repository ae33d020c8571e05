#pragma once
// The window shell as the program uses it: every call goes through to the real
// shell, and the calls that can raise window events or wait for the main thread
// (build, show, hide, unminimize, focus, destroy) first check that the calling
// thread does not hold store_lock. The window-event handler takes store_lock on the
// main thread, so such a call under the lock deadlocks or re-enters it; the check
// reports it through the lock-order failure hook (which stops the program) at the
// call, in every build, instead of only when the timing happens to bite.
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace vellumo::app {

class LockCheckedShell final : public shell::Shell {
 public:
  LockCheckedShell(shell::Shell& inner, state::AppState& state) : inner_(&inner), state_(&state) {}

  std::expected<int, std::string> run(std::span<const context::WindowConfig> declarations, shell::Setup setup) override;
  void post(std::function<void()> fn) override;
  void exit(int code) override;
  bool pump_events(std::chrono::milliseconds max_wait) override;
  void set_command_handler(shell::CommandHandler handler) override;
  void set_window_event_handler(shell::WindowEventHandler handler) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> build_window(const context::WindowConfig& declaration,
                                                std::vector<shell::InitScript> scripts) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<void, std::string> set_focus(std::string_view label) override;
  std::expected<void, std::string> destroy(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) override;
  std::expected<bool, std::string> is_focused(std::string_view label) override;
  std::expected<shell::PhysicalPosition, std::string> outer_position(std::string_view label) override;
  std::expected<shell::PhysicalSize, std::string> outer_size(std::string_view label) override;
  std::expected<shell::PhysicalSize, std::string> inner_size(std::string_view label) override;
  std::expected<double, std::string> scale_factor(std::string_view label) override;
  std::expected<void, std::string> set_position(std::string_view label, shell::PhysicalPosition position) override;
  std::expected<void, std::string> set_size(std::string_view label, shell::LogicalSize size) override;
  std::expected<platform::WindowId, std::string> native_window(std::string_view label) override;
  std::expected<shell::CursorPosition, std::string> cursor_position() override;
  std::expected<std::optional<shell::Monitor>, std::string> monitor_from_point(double x, double y) override;
  bool primary_button_down() override;
  std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) override;
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const json::Value& payload) override;
  std::expected<void, std::string> create_tray(shell::TrayConfig config) override;
  bool has_tray(std::string_view id) override;
  bool tray_host_present() override;
  void set_color_scheme(shell::ColorScheme scheme) override;
  void paste_started() override;
  void paste_finished() override;
  std::expected<void, std::string> set_tray_menu(std::string_view id, shell::Menu menu) override;
  shell::HotkeyService& hotkeys() override;
  shell::Dialogs& dialogs() override;

 private:
  void check_unlocked(std::string_view operation, std::string_view label) const;

  shell::Shell* inner_;
  state::AppState* state_;
};

}  // namespace vellumo::app
