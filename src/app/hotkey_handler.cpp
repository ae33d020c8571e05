/*
 * Splits hotkey reports by state: a release returns early, so the popup toggle never runs for it.
 */
#include "app/hotkey_handler.hpp"

#include "paste/popup_host.hpp"

namespace vellumo::app {

void hotkey_pressed(const state::AppHandle& app, const shell::Hotkey&, shell::HotkeyState state) {
  if (state == shell::HotkeyState::Released) {
    app.state().hotkey_released.store(true);
    return;
  }
  paste::toggle_popup(app);
}

}  // namespace vellumo::app
