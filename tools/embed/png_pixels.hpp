#pragma once
// Decodes the application icon's PNG into raw RGBA rows, so the default window icon has
// exactly the pixels of icons/32x32.png. Only what that file is: 8-bit RGBA, not
// interlaced; anything else is refused with a sentence rather than guessed at.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::tools {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, row by row from the top
};

std::expected<RgbaImage, std::string> decode_rgba_png(std::string_view file);

}  // namespace vellumo::tools
