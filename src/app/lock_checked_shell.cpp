/*
 * Wraps another shell and hands each call to it, returning the inner result or error text
 * unchanged. Calls that can set off window events run check_unlocked first, which looks at the
 * store_lock inside the shared app state. The wrapper keeps only pointers to the inner shell and
 * that state, so both must outlive it. Queries, setters and emits are forwarded without a check.
 */
#include "app/lock_checked_shell.hpp"

#include <string>

namespace vellumo::app {

// Asks whether the calling thread itself holds store_lock; a lock held by another thread passes.
// It returns nothing, so stopping a bad call is left to fail_lock. For operation "show" and label
// "main" the message reads: lock order violation: 'show main' issued while holding 'store_lock'.
void LockCheckedShell::check_unlocked(std::string_view operation, std::string_view label) const {
  if (!state_->store_lock.held_by_this_thread()) return;
  state::detail::fail_lock("lock order violation: '" + std::string(operation) + " " + std::string(label) +
                    "' issued while holding 'store_lock'");
}

std::expected<int, std::string> LockCheckedShell::run(std::span<const context::WindowConfig> declarations,
                                                      shell::Setup setup) {
  // The span does not own the declarations, so the caller's array has to stay alive for the call,
  // while setup is moved in.
  return inner_->run(declarations, std::move(setup));
}
// Queuing is not checked here; shell calls that fn later makes through this wrapper are checked on
// the thread that runs it.
void LockCheckedShell::post(std::function<void()> fn) { inner_->post(std::move(fn)); }
void LockCheckedShell::exit(int code) { inner_->exit(code); }
bool LockCheckedShell::pump_events(std::chrono::milliseconds max_wait) {
  // Pumping can deliver window events, whose handler takes store_lock, so it is checked even
  // though it names no window.
  check_unlocked("pump_events", "");
  return inner_->pump_events(max_wait);
}
void LockCheckedShell::set_command_handler(shell::CommandHandler handler) {
  inner_->set_command_handler(std::move(handler));
}
void LockCheckedShell::set_window_event_handler(shell::WindowEventHandler handler) {
  // The handler is passed on unwrapped, so the inner shell invokes it without coming back through
  // this class.
  inner_->set_window_event_handler(std::move(handler));
}
bool LockCheckedShell::has_window(std::string_view label) { return inner_->has_window(label); }

std::expected<void, std::string> LockCheckedShell::build_window(const context::WindowConfig& declaration,
                                                                std::vector<shell::InitScript> scripts) {
  check_unlocked("build_window", declaration.label);
  return inner_->build_window(declaration, std::move(scripts));
}
std::expected<void, std::string> LockCheckedShell::show(std::string_view label) {
  // The check has to come before forwarding: once the inner call has started, a deadlock would
  // keep the report from ever being made.
  check_unlocked("show", label);
  return inner_->show(label);
}
std::expected<void, std::string> LockCheckedShell::hide(std::string_view label) {
  check_unlocked("hide", label);
  return inner_->hide(label);
}
std::expected<void, std::string> LockCheckedShell::unminimize(std::string_view label) {
  check_unlocked("unminimize", label);
  return inner_->unminimize(label);
}
std::expected<void, std::string> LockCheckedShell::set_focus(std::string_view label) {
  check_unlocked("set_focus", label);
  return inner_->set_focus(label);
}
std::expected<void, std::string> LockCheckedShell::destroy(std::string_view label) {
  check_unlocked("destroy", label);
  return inner_->destroy(label);
}

std::expected<bool, std::string> LockCheckedShell::is_visible(std::string_view label) {
  return inner_->is_visible(label);
}
std::expected<bool, std::string> LockCheckedShell::is_focused(std::string_view label) {
  return inner_->is_focused(label);
}
std::expected<shell::PhysicalPosition, std::string> LockCheckedShell::outer_position(std::string_view label) {
  return inner_->outer_position(label);
}
std::expected<shell::PhysicalSize, std::string> LockCheckedShell::outer_size(std::string_view label) {
  return inner_->outer_size(label);
}
std::expected<shell::PhysicalSize, std::string> LockCheckedShell::inner_size(std::string_view label) {
  return inner_->inner_size(label);
}
std::expected<double, std::string> LockCheckedShell::scale_factor(std::string_view label) {
  return inner_->scale_factor(label);
}
std::expected<void, std::string> LockCheckedShell::set_position(std::string_view label,
                                                                shell::PhysicalPosition position) {
  // Positions are set in physical pixels but sizes in logical ones. At a scale factor of 1.5, a
  // logical width of 400 covers 600 physical pixels, so a value from outer_size or inner_size
  // needs dividing by scale_factor before it goes to set_size.
  return inner_->set_position(label, position);
}
std::expected<void, std::string> LockCheckedShell::set_size(std::string_view label, shell::LogicalSize size) {
  return inner_->set_size(label, size);
}
std::expected<platform::WindowId, std::string> LockCheckedShell::native_window(std::string_view label) {
  return inner_->native_window(label);
}
std::expected<shell::CursorPosition, std::string> LockCheckedShell::cursor_position() {
  return inner_->cursor_position();
}
// The result has two layers: the outer one carries an error string on failure, and a successful
// call may still hold an empty optional.
std::expected<std::optional<shell::Monitor>, std::string> LockCheckedShell::monitor_from_point(double x, double y) {
  return inner_->monitor_from_point(x, y);
}
bool LockCheckedShell::primary_button_down() { return inner_->primary_button_down(); }
std::expected<void, std::string> LockCheckedShell::emit(std::string_view event, const json::Value& payload) {
  return inner_->emit(event, payload);
}
std::expected<void, std::string> LockCheckedShell::emit_to(std::string_view label, std::string_view event,
                                                           const json::Value& payload) {
  return inner_->emit_to(label, event, payload);
}
std::expected<void, std::string> LockCheckedShell::create_tray(shell::TrayConfig config) {
  return inner_->create_tray(std::move(config));
}
bool LockCheckedShell::has_tray(std::string_view id) { return inner_->has_tray(id); }
bool LockCheckedShell::tray_host_present() { return inner_->tray_host_present(); }
void LockCheckedShell::set_color_scheme(shell::ColorScheme scheme) { inner_->set_color_scheme(scheme); }
void LockCheckedShell::paste_started() { inner_->paste_started(); }
void LockCheckedShell::paste_finished() { inner_->paste_finished(); }
std::expected<void, std::string> LockCheckedShell::set_tray_menu(std::string_view id, shell::Menu menu) {
  return inner_->set_tray_menu(id, std::move(menu));
}
// Hands out the inner shell's own service by reference, so calls made on it do not pass through
// check_unlocked here; the same goes for dialogs.
shell::HotkeyService& LockCheckedShell::hotkeys() { return inner_->hotkeys(); }
shell::Dialogs& LockCheckedShell::dialogs() { return inner_->dialogs(); }

}  // namespace vellumo::app
