#pragma once
// Identifiers the desktop hands out for other programs' windows and processes.
// A window id is the desktop's own handle (an X11 window id on Linux); 0 means none.
#include <cstdint>

namespace vellumo::platform {

using WindowId = std::uint64_t;
using ProcessId = std::uint32_t;

inline constexpr WindowId kNoWindow = 0;

}  // namespace vellumo::platform
