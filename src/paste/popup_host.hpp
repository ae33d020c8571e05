#pragma once
// The native side of the popup palette (the window labelled "popup", built hidden at
// start and never closed): what a press of the global hotkey does to it, the paste
// target it remembers, the first-popup record, its placement at the cursor, hiding it,
// and keeping its size in config.json.
//
// Threading: main thread. Lock discipline: store_lock is held only around the
// config.json work (the first-popup record, the size) and always released before the
// popup is shown, hidden or focused, because those raise window events whose handler
// takes store_lock on the same thread.
#include <optional>

#include "shell/geometry.hpp"
#include "state/app_handle.hpp"

namespace vellumo::paste {

// The hotkey's press. Visible popup: hidden when it has the focus and the hotkey was
// released since the summon, focused otherwise. Hidden popup: summoned: the
// hotkey-released flag cleared, the foreground window remembered as paste_target (none
// when it is one of the program's windows) and followed, the first popup of a run
// recorded ("popupSeen") with "first-popup", placed at the cursor, shown, focused,
// then "popup-shown". Does nothing when the popup window does not exist.
void toggle_popup(const state::AppHandle& app);

// The page command hide_popup and the hide branch of toggle_popup: clears keep_open,
// saves the size under store_lock, then hides the popup (a failure is ignored).
void hide_popup(const state::AppHandle& app);

// Stores the popup's logical inner size as popupWidth/popupHeight unless both differ
// from the stored values by less than 1. The caller holds store_lock. Skipped without
// a message while config_locked is set, when the window or its size or scale cannot be
// read, or when the settings cannot be loaded; a failed save is logged.
void persist_popup_size(const state::AppHandle& app);

// True while the left mouse button is down within 12 physical pixels of the popup's
// outer rectangle (edges included): the user is moving or resizing it.
bool pointer_in_popup(const state::AppHandle& app);

// Where the popup's outer top-left corner goes for the cursor, in physical pixels: at
// the cursor, pushed left and up just enough to keep the popup (its outer size scaled
// by the monitor's scale over the popup's, 1.0 when that is unknown) inside the
// monitor's work area, but never left of or above the work area's origin. Without a
// monitor or a size, the cursor position itself. A NaN coordinate gives the limit; a
// NaN limit gives the cursor; coordinates round half away from zero and saturate to
// 32 bits, NaN giving 0.
shell::PhysicalPosition popup_position(shell::CursorPosition cursor, const std::optional<shell::Monitor>& monitor,
                                       const std::optional<shell::PhysicalSize>& outer_size,
                                       std::optional<double> popup_scale);

}  // namespace vellumo::paste
