#pragma once
// Which of the window shell's own commands a page may call. Least privilege: both
// windows may listen and unlisten to events, start a window drag and toggle maximize
// (the popup's drag region); everything else the shell offers (sizing, showing, hiding,
// focusing, menus, tray, paths...) is refused, because the native side does all of that.
// The program's own 38 commands do not pass through this table.
#include <span>
#include <string_view>

namespace vellumo::context {

// One granted command key ("plugin:window|start_dragging") and the window labels that
// may call it, compared exactly.
struct ShellGrant {
  std::string_view command;
  std::span<const std::string_view> windows;
};

// Where the calling view's page came from: the program's own scheme, or anything else.
enum class PageOrigin { Own, Foreign };

// The built-in table.
std::span<const ShellGrant> shell_grants();

// True when a grant names `command` and `window_label` and the call comes from the
// program's own pages. The label must be the one of the web view that sent the call,
// never a value the page supplied.
bool shell_command_allowed(std::span<const ShellGrant> grants, std::string_view window_label,
                           std::string_view command, PageOrigin origin);

}  // namespace vellumo::context
