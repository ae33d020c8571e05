/*
 * Turns a PNG held in memory into plain RGBA rows. The chunks are walked first, giving the size
 * from the header and one joined run of compressed data; that data is inflated in a single call,
 * and then the filter of each row is undone. The header's size fixes how many bytes inflating must
 * yield, and rows are rebuilt top down because a row may be predicted from the finished one above
 * it. A mismatch at a step ends the decoding with an error text.
 */
#include "embed/png_pixels.hpp"
#include <string>

#include <zlib.h>

#include <cstdlib>

namespace vellumo::tools {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";

// Big-endian: the bytes 00 00 01 00 give 256. The inner cast to unsigned char keeps bytes from
// 0x80 up from being sign-extended. The caller makes sure that four bytes exist at `at`.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The buffer is exactly the expected size, so a longer stream cannot reach Z_STREAM_END, and a
// shorter one is caught by the count produced.
std::expected<std::vector<std::uint8_t>, std::string> inflate_all(std::string_view data, std::size_t expected) {
  std::vector<std::uint8_t> out(expected);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::unexpected(std::string("zlib initialisation failed"));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  const std::size_t produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != expected) {
    return std::unexpected(std::string("the image data does not inflate to the declared size"));
  }
  return out;
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. For a=10, b=20, c=15, p is 15
// and c wins with distance 0.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::expected<RgbaImage, std::string> decode_rgba_png(std::string_view file) {
  if (!file.starts_with(kSignature)) return std::unexpected(std::string("not a PNG file"));
  RgbaImage image;
  std::string idat;
  bool header = false;
  // 12 is a chunk's overhead: length, type and checksum, four bytes apiece. This condition also
  // keeps the subtraction in the length check from wrapping.
  for (std::size_t at = kSignature.size(); at + 12 <= file.size();) {
    const std::uint32_t length = be32(file, at);
    if (length > file.size() - at - 12) return std::unexpected(std::string("truncated PNG chunk"));
    const std::string_view type = file.substr(at + 4, 4);
    const std::string_view body = file.substr(at + 8, length);
    if (type == "IHDR") {
      if (length != 13) return std::unexpected(std::string("malformed PNG header"));
      image.width = be32(body, 0);
      image.height = be32(body, 4);
      const int depth = static_cast<unsigned char>(body[8]), colour = static_cast<unsigned char>(body[9]);
      const int interlace = static_cast<unsigned char>(body[12]);
      if (depth != 8 || colour != 6 || interlace != 0) {
        return std::unexpected("the icon must be 8-bit RGBA and not interlaced (depth " + std::to_string(depth) +
                                 ", colour type " + std::to_string(colour) + ")");
      }
      if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        return std::unexpected(std::string("unexpected icon size"));
      }
      header = true;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several chunks, so they are joined before inflating.
      idat.append(body);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header || idat.empty()) return std::unexpected(std::string("the PNG holds no image"));

  const std::size_t stride = std::size_t{image.width} * 4;
  // A filter byte precedes each row: 32 pixels make 129 bytes, 32 rows 4128.
  auto raw = inflate_all(idat, (stride + 1) * image.height);
  if (!raw) return std::unexpected(raw.error());

  image.pixels.resize(stride * image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = (*raw)[y * (stride + 1)];
    const std::uint8_t* in = raw->data() + y * (stride + 1) + 1;
    std::uint8_t* row = image.pixels.data() + y * stride;
    const std::uint8_t* up = y ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      const int a = x >= 4 ? row[x - 4] : 0;
      const int b = up ? up[x] : 0;
      const int c = (up && x >= 4) ? up[x - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, c); break;
        default: return std::unexpected("unknown PNG filter " + std::to_string(filter));
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
      row[x] = static_cast<std::uint8_t>(in[x] + predicted);
    }
  }
  return image;
}

}  // namespace vellumo::tools
