#pragma once
// The labels of the program's two windows, declared once: the window declarations,
// the shell grants, the hosts and the events all name the windows through these.
#include <string_view>

namespace vellumo::state {

// The manager window.
inline constexpr std::string_view kManagerWindow = "main";
// The popup palette.
inline constexpr std::string_view kPopupWindow = "popup";

}  // namespace vellumo::state
