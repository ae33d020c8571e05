/*
 * Sorts window events by kind and carries out what each means for the popup or the manager.
 * Closing and losing focus end in a hide, with the popup's size saved beforehand through
 * save_popup_size.
 */
#include "app/window_events.hpp"

#include <mutex>

#include "app/manager_host.hpp"
#include "paste/popup_host.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"

namespace vellumo::app {
namespace {

void save_popup_size(const state::AppHandle& app) {
  // The guard ends with this function, so callers hide the window only after the lock is free.
  std::lock_guard lock(app.state().store_lock);
  paste::persist_popup_size(app);
}

void on_close_requested(const state::AppHandle& app, shell::WindowEvent& event) {
  // Without this the close would go ahead and destroy the window instead of leaving it hidden for
  // reuse.
  event.prevent_close = true;
  if (event.label == state::kPopupWindow) save_popup_size(app);
  (void)app.shell().hide(event.label);
  if (event.label == state::kManagerWindow) release_closed_manager(app);
}

void on_popup_focus_lost(const state::AppHandle& app) {
  // A popup kept open stays visible, but its size is still saved.
  if (app.state().keep_open.load()) {
    save_popup_size(app);
    return;
  }
  // Checked before the hide: here the popup takes the focus back and stays, so nothing is saved
  // yet.
  if (paste::pointer_in_popup(app)) {
    (void)app.shell().set_focus(state::kPopupWindow);
    return;
  }
  save_popup_size(app);
  (void)app.shell().hide(state::kPopupWindow);
}

}  // namespace

void on_window_event(const state::AppHandle& app, shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::CloseRequested:
      on_close_requested(app, event);
      break;
    case shell::WindowEventKind::Destroyed:
      if (event.label == state::kManagerWindow) app.state().notices.with([](auto& queue) { queue.clear(); });
      break;
    case shell::WindowEventKind::FocusChanged:
      if (!event.focused && event.label == state::kPopupWindow) on_popup_focus_lost(app);
      break;
  }
}

}  // namespace vellumo::app
