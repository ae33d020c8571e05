#include "platform/foreground_follow.hpp"

#include <algorithm>
#include <array>

#include "platform/log.hpp"
#include "text/utf.hpp"

namespace vellumo::platform {
namespace {

// The desktop shell's own windows: the desktop, the taskbars, the task switchers.
// Bringing one of them to the front says nothing about where the user will paste.
constexpr std::array<std::string_view, 8> kShellClasses = {
    "Progman",
    "WorkerW",
    "Shell_TrayWnd",
    "TaskSwitcherWnd",
    "ForegroundStaging",
    "MultitaskingViewFrame",
    "Shell_SecondaryTrayWnd",
    "XamlExplorerHostIslandWindow",
};

// The object id of a change that concerns the window itself, not a part of it.
constexpr std::int32_t kWholeWindow = 0;

}  // namespace

bool is_shell_window_class(std::string_view class_name) {
  return std::find(kShellClasses.begin(), kShellClasses.end(), class_name) != kShellClasses.end();
}

void LastForeground::follow_into(Cell& cell, Foreground& foreground, WindowId window) {
  if (window == kNoWindow) return;
  // The popup, the manager and any other window of ours are never paste targets.
  if (foreground.window_process_id(window) == foreground.current_process_id()) return;
  if (auto cls = foreground.window_class(window); cls && !cls->empty()) {
    if (is_shell_window_class(text::to_valid_utf8(*cls))) return;
  }
  cell.store(window, std::memory_order_relaxed);
}

void LastForeground::on_change_into(Cell& cell, Foreground& foreground, const ForegroundChange& change) {
  if (change.object_id != kWholeWindow) return;
  // Called by the desktop: nothing may escape into it.
  try {
    follow_into(cell, foreground, change.window);
  } catch (...) {
  }
}

bool LastForeground::start_following(Foreground& foreground) {
  follow(foreground, foreground.foreground_window());
  const bool watching = foreground.watch_foreground(
      [cell = window_, &foreground](const ForegroundChange& change) { on_change_into(*cell, foreground, change); });
  if (!watching)
    log::warn("vellumo_lib", "couldn't follow the foreground window; a kept-open popup pastes where it was summoned");
  return watching;
}

}  // namespace vellumo::platform
