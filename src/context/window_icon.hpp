#pragma once
// The default window icon, also the tray icon: 32 x 32 pixels, 8-bit RGBA, row by row
// from the top; the same pixels as icons/32x32.png, decoded from it by the build.
#include <cstdint>
#include <span>

namespace vellumo::context {

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

const WindowIcon& default_window_icon();

}  // namespace vellumo::context
