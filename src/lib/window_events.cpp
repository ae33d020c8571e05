/*
 * Turns window events into hiding, saving and cleanup. A close request never destroys the window:
 * it is hidden, with the popup's size saved first or the manager released afterwards. Losing focus
 * hides the popup unless it is set to stay open or the pointer is still inside it.
 */
#include "lib/window_events.hpp"

#include <mutex>

#include "lib/manager_host.hpp"
#include "paste/popup_host.hpp"
#include "shell/shell.hpp"

namespace vellumo::lib {
namespace {

constexpr std::string_view kPopup = "popup";
constexpr std::string_view kManager = "main";

void save_popup_size(const AppHandle& app) {
  // Held for the whole save and released before the window is hidden.
  std::lock_guard lock(app.state().store_lock);
  paste::persist_popup_size(app);
}

void on_close_requested(const AppHandle& app, shell::WindowEvent& event) {
  event.prevent_close = true;
  if (event.label == kPopup) save_popup_size(app);
  (void)app.shell().hide(event.label);
  if (event.label == kManager) release_closed_manager(app);
}

void on_popup_focus_lost(const AppHandle& app) {
  if (app.state().keep_open.load()) {
    save_popup_size(app);
    return;
  }
  // The pointer is still inside, so focus is taken back and nothing is saved yet.
  if (paste::pointer_in_popup(app)) {
    (void)app.shell().set_focus(kPopup);
    return;
  }
  save_popup_size(app);
  (void)app.shell().hide(kPopup);
}

}  // namespace

void on_window_event(const AppHandle& app, shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::CloseRequested:
      on_close_requested(app, event);
      break;
    case shell::WindowEventKind::Destroyed:
      if (event.label == kManager) app.state().notices.with([](auto& queue) { queue.clear(); });
      break;
    case shell::WindowEventKind::FocusChanged:
      if (!event.focused && event.label == kPopup) on_popup_focus_lost(app);
      break;
  }
}

}  // namespace vellumo::lib
