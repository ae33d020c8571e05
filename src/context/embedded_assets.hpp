#pragma once
// The page files carried inside the executable: a table of Brotli-compressed files
// sorted by key, plus the script hashes the page policy admits. The build generates the
// table (see tools/embed); the window shell serves it through `serve_asset`
// (asset_server.hpp). Nothing here reads the disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vellumo::context {

// One file: its key ("/" + path within the page build, "/" separators) and the whole
// file compressed with Brotli.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// Further script hashes for the inline scripts of one HTML page.
struct PageHashes {
  std::string_view page;  // a key ending in ".html"
  std::span<const std::string_view> hashes;
};

// The descriptor. `entries` is sorted by key in byte order with each key once;
// `script_hashes` holds "'sha256-<base64>'" for every ".js" file in key order.
struct EmbeddedAssets {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;
};

// The table compiled into the executable from the page build. Defined by the generated
// `vellumo_assets` library, which only the program itself and the tests that need the
// pages link, so other targets never wait for the page build.
const EmbeddedAssets& embedded_assets();

// The entry with exactly this key (byte for byte), or none. Binary search.
const AssetEntry* find_asset(const EmbeddedAssets& assets, std::string_view key);

// The entry's file, decompressed afresh on every call; none when the bytes are not one
// complete Brotli stream.
std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> compressed);

// The global script hashes followed by the page's own (none for other keys).
std::vector<std::string_view> script_hashes_for(const EmbeddedAssets& assets, std::string_view key);

}  // namespace vellumo::context
