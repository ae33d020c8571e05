#include "paste/popup_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "events/events.hpp"
#include "paste/popup_read.hpp"
#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "shell/shell.hpp"
#include "state/window_labels.hpp"
#include "store/config_store.hpp"

namespace vellumo::paste {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::paste";

// How far outside the popup's frame a pressed button still counts as the user
// holding the popup: resize borders sit just outside the frame on most desktops.
constexpr double kGrabMargin = 12;

// Rounds half away from zero and saturates into 32 bits; NaN gives 0.
std::int32_t to_pixel(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// One axis of the clamp. fmin and fmax return the other operand when one is NaN,
// so a NaN cursor lands on the limit and a NaN limit leaves the cursor.
double clamp_axis(double cursor, double origin, double extent, double size) {
  const double limit = (extent + origin) - size;
  return std::fmax(std::fmin(cursor, limit), origin);
}

// The popup has the focus when its window has the keyboard's focus, as the shell
// knows it from the window system itself. The window manager names the window in front
// some time later, longer on a busy machine: a press read against its word, over a
// popup that already takes the keys, would focus it again instead of closing it, and
// the keys typed after the press, which the shell kept for the window below, would go
// to the popup.
bool popup_has_focus(const state::AppHandle& app) { return app.shell().is_focused(state::kPopupWindow).value_or(false); }

// The desktop ids of the program's own windows that exist now.
std::vector<platform::WindowId> own_windows(shell::Shell& shell) {
  std::vector<platform::WindowId> ids;
  for (std::string_view label : {state::kPopupWindow, state::kManagerWindow}) {
    if (auto id = shell.native_window(label); id && *id != platform::kNoWindow) ids.push_back(*id);
  }
  return ids;
}

// The first summon of a run whose settings never recorded a popup. "first-popup" goes
// out under the lock and also when the record was skipped or failed, so the manager's
// first-run banner moves on even while config.json cannot be written.
void record_first_popup(const state::AppHandle& app) {
  state::AppState& state = app.state();
  std::lock_guard lock(state.store_lock);
  if (!state.config_locked.load()) {
    if (auto config = store::load_config(app)) {
      config->popup_seen = true;
      if (auto saved = store::save_config(app, *config); !saved)
        platform::log::warn(kLogTarget, "couldn't record the first popup: " + saved.error());
    }
  }
  (void)events::emit_first_popup(app);
}

void place_popup(shell::Shell& shell) {
  auto cursor = shell.cursor_position();
  if (!cursor) return;
  std::optional<shell::Monitor> monitor;
  if (auto found = shell.monitor_from_point(cursor->x, cursor->y)) monitor = *found;
  std::optional<shell::PhysicalSize> size;
  if (auto read = shell.outer_size(state::kPopupWindow)) size = *read;
  std::optional<double> scale;
  if (auto read = shell.scale_factor(state::kPopupWindow)) scale = *read;
  (void)shell.set_position(state::kPopupWindow, popup_position(*cursor, monitor, size, scale));
}

void summon(const state::AppHandle& app) {
  shell::Shell& shell = app.shell();
  state::AppState& state = app.state();
  platform::Foreground& foreground = app.desktop().foreground();

  state.hotkey_released.store(false);
  const std::vector<platform::WindowId> own = own_windows(shell);
  const platform::WindowId front = foreground.foreground_window();
  // Summoned again right after its own hide (an Escape and the hotkey typed back to
  // back), the popup can still be in front: the window manager has not yet given the
  // focus back. It is over the window it was over before, and a paste goes there.
  const auto popup = shell.native_window(state::kPopupWindow);
  if (!popup || *popup != front) {
    // Summoned over the manager, there is nothing to paste into: a paste from this
    // popup only copies.
    const platform::WindowId target =
        std::find(own.begin(), own.end(), front) != own.end() ? platform::kNoWindow : front;
    state.paste_target.with([&](platform::WindowId& t) { t = target; });
  }
  state.last_foreground.follow(foreground, front);

  if (!state.popup_seen.exchange(true)) record_first_popup(app);

  // No lock is held from here on: these raise window events.
  place_popup(shell);
  (void)shell.show(state::kPopupWindow);
  (void)shell.set_focus(state::kPopupWindow);
  (void)events::emit_popup_shown(app, popup_read_is_current(app));
}

}  // namespace

shell::PhysicalPosition popup_position(shell::CursorPosition cursor, const std::optional<shell::Monitor>& monitor,
                                       const std::optional<shell::PhysicalSize>& outer_size,
                                       std::optional<double> popup_scale) {
  if (!monitor || !outer_size) return {to_pixel(cursor.x), to_pixel(cursor.y)};
  // The size the popup will have once it is on the cursor's monitor.
  const double ratio = monitor->scale_factor / popup_scale.value_or(1.0);
  const double width = static_cast<double>(outer_size->width) * ratio;
  const double height = static_cast<double>(outer_size->height) * ratio;
  const shell::PhysicalPosition& origin = monitor->work_area_position;
  const shell::PhysicalSize& extent = monitor->work_area_size;
  return {to_pixel(clamp_axis(cursor.x, origin.x, extent.width, width)),
          to_pixel(clamp_axis(cursor.y, origin.y, extent.height, height))};
}

void toggle_popup(const state::AppHandle& app) {
  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kPopupWindow)) return;

  if (shell.is_visible(state::kPopupWindow).value_or(false)) {
    // Holding the hotkey down after a summon must not close the popup it just opened:
    // only a press after a release hides it.
    if (popup_has_focus(app) && app.state().hotkey_released.load())
      hide_popup(app);
    else
      (void)shell.set_focus(state::kPopupWindow);
    return;
  }
  summon(app);
}

void hide_popup(const state::AppHandle& app) {
  state::AppState& state = app.state();
  state.keep_open.store(false);
  {
    std::lock_guard lock(state.store_lock);
    persist_popup_size(app);
  }
  shell::Shell& shell = app.shell();
  if (shell.has_window(state::kPopupWindow)) (void)shell.hide(state::kPopupWindow);
}

void persist_popup_size(const state::AppHandle& app) {
  state::AppState& state = app.state();
  if (!state.store_lock.held_by_this_thread())
    state::detail::fail_lock("persist_popup_size called without holding 'store_lock'");

  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kPopupWindow)) return;
  auto inner = shell.inner_size(state::kPopupWindow);
  auto scale = shell.scale_factor(state::kPopupWindow);
  if (!inner || !scale) return;
  // A scale the shell cannot really know (0, negative, not finite) would turn the
  // size into a non-number that the next start would restore as a giant window.
  if (!std::isfinite(*scale) || *scale <= 0) return;
  if (state.config_locked.load()) return;

  auto config = store::load_config(app);
  if (!config) return;
  const double width = inner->width / *scale;
  const double height = inner->height / *scale;
  // Sub-pixel drift from scale round trips is not a resize worth a write.
  if (std::fabs(width - config->popup_width) < 1 && std::fabs(height - config->popup_height) < 1) return;
  config->popup_width = width;
  config->popup_height = height;
  if (auto saved = store::save_config(app, *config); !saved)
    platform::log::warn(kLogTarget, "couldn't save the popup size: " + saved.error());
}

bool pointer_in_popup(const state::AppHandle& app) {
  shell::Shell& shell = app.shell();
  if (!shell.primary_button_down()) return false;
  auto cursor = shell.cursor_position();
  auto position = shell.outer_position(state::kPopupWindow);
  auto size = shell.outer_size(state::kPopupWindow);
  if (!cursor || !position || !size) return false;
  const double x = position->x;
  const double y = position->y;
  const double width = size->width;
  const double height = size->height;
  // Written as four comparisons so that a NaN cursor coordinate answers false.
  return x - kGrabMargin <= cursor->x && cursor->x <= x + width + kGrabMargin && y - kGrabMargin <= cursor->y &&
         cursor->y <= y + height + kGrabMargin;
}

}  // namespace vellumo::paste
