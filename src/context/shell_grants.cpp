/*
 * Holds the fixed table of shell commands that pages may call and answers whether one call is
 * permitted. A call passes only if its origin, command and window label all match; whatever the
 * table does not list is refused.
 */
#include "context/shell_grants.hpp"

#include <array>

#include "state/window_labels.hpp"

namespace vellumo::context {
namespace {

// The grants keep spans into these arrays, so they need static storage.
constexpr std::array<std::string_view, 2> kBothWindows{state::kManagerWindow, state::kPopupWindow};

constexpr std::array<std::string_view, 1> kPopupWindow{state::kPopupWindow};

constexpr std::array<ShellGrant, 8> kGrants{{
    {"plugin:event|listen", kBothWindows},
    {"plugin:event|unlisten", kBothWindows},
    {"plugin:window|start_dragging", kBothWindows},
    {"plugin:window|internal_toggle_maximize", kBothWindows},
    {"plugin:window|key_mark_reached", kPopupWindow},
    {"plugin:window|key_taken", kPopupWindow},
    {"plugin:window|keys_go_back", kPopupWindow},
    {"plugin:window|hand_back_key", kPopupWindow},
}};

}  // namespace

std::span<const ShellGrant> shell_grants() { return kGrants; }

bool shell_command_allowed(std::span<const ShellGrant> grants, std::string_view window_label,
                           std::string_view command, PageOrigin origin) {
  if (origin != PageOrigin::Own) return false;
  for (const ShellGrant& grant : grants) {
    // The search goes on after a grant whose windows do not match, so several grants for one
    // command add up.
    if (grant.command != command) continue;
    for (std::string_view window : grant.windows) {
      if (window == window_label) return true;
    }
  }
  return false;
}

}  // namespace vellumo::context
