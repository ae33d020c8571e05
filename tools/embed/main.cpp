// vellumo_embed: the build-time tool that turns files into data the executable carries.
//   vellumo_embed assets <page-folder> <out.cpp> <out.bin>   the embedded page table
//   vellumo_embed icon <icon.png> <out.rgba>                 the default window icon's pixels
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "embed/asset_table.hpp"
#include "embed/png_pixels.hpp"

namespace {

// The precision argument prints exactly what.size() bytes, because a string_view need not end in a
// zero byte. The constant 1 lets callers write "return fail(...)" and pass it straight on as the
// exit status.
int fail(std::string_view what) {
  std::fprintf(stderr, "vellumo_embed: %.*s\n", static_cast<int>(what.size()), what.data());
  return 1;
}

int embed_assets(const char* folder, const char* source, const char* blob) {
  auto table = vellumo::tools::build_table(folder);
  if (!table) return fail(table.error());
  // Both outputs wait until the whole table is built, so a folder that cannot be read leaves
  // earlier outputs as they were.
  if (auto written = vellumo::tools::write_table(*table, source, blob); !written) return fail(written.error());
  return 0;
}

int embed_icon(const char* png, const char* out_path) {
  std::ifstream in(png, std::ios::binary);
  if (!in) return fail(std::string("cannot open ") + png);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto image = vellumo::tools::decode_rgba_png(file);
  if (!image) return fail(std::string(png) + ": " + image.error());
  // The output is bare pixels with no dimensions stored, so the size is settled here: 32 x 32 x 4
  // gives 4096 bytes.
  if (image->width != 32 || image->height != 32) return fail(std::string(png) + ": the window icon must be 32 x 32");
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image->pixels.data()), static_cast<std::streamsize>(image->pixels.size()));
  // Closing flushes the buffer, so a full disk shows in the stream's state tested next.
  out.close();
  if (!out) return fail(std::string("cannot write ") + out_path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  // argc counts the program's name and the mode too: three paths make 5.
  if (mode == "assets" && argc == 5) return embed_assets(argv[2], argv[3], argv[4]);
  if (mode == "icon" && argc == 4) return embed_icon(argv[2], argv[3]);
  return fail("usage: vellumo_embed assets <folder> <out.cpp> <out.bin> | icon <icon.png> <out.rgba>");
}
