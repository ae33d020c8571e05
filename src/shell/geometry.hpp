#pragma once
// Positions and sizes as the shell reports them. Physical pixels are device
// pixels; logical pixels are physical ones divided by the window's scale factor.
#include <cstdint>

namespace vellumo::shell {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// The mouse cursor, in physical pixels of the virtual screen.
struct CursorPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  // The part not taken by panels and docks.
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

}  // namespace vellumo::shell
