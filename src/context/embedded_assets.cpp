#include "context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vellumo::context {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

const AssetEntry* find_asset(const EmbeddedAssets& assets, std::string_view key) {
  const auto it = std::ranges::lower_bound(assets.entries, key, {}, &AssetEntry::key);
  if (it == assets.entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // Nothing is cached: each request decompresses afresh, in 4096-byte steps, into a
  // buffer that starts at the compressed length.
  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, 4096> chunk{};
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  while (true) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Done only when the stream ended and used every byte: a truncated entry, or one
    // with bytes after its stream, is damaged.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0) return out;
    return std::nullopt;
  }
}

std::vector<std::string_view> script_hashes_for(const EmbeddedAssets& assets, std::string_view key) {
  std::vector<std::string_view> hashes(assets.script_hashes.begin(), assets.script_hashes.end());
  for (const PageHashes& page : assets.page_hashes) {
    if (page.page == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace vellumo::context
