#pragma once
// The program's embedded pages plus the probe pages of tests/desktop/probe under
// "/probe/", compressed when the object is made, as one table the shell serves. The
// probe pages carry no recorded script hashes: their module script loads as the
// page's own file ('self'), and their inline script must be refused.
#include <brotli/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "context/embedded_assets.hpp"

namespace vellumo::testing {

class ProbeAssets {
 public:
  explicit ProbeAssets(const std::filesystem::path& probe_folder) {
    const context::EmbeddedAssets& pages = context::embedded_assets();
    for (const auto& entry : pages.entries)
      add(std::string(entry.key), {entry.compressed.begin(), entry.compressed.end()});
    for (const auto& file : std::filesystem::directory_iterator(probe_folder)) {
      std::ifstream in(file.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      add("/probe/" + file.path().filename().string(), compress(bytes));
    }
    std::ranges::sort(entries_, {}, &context::AssetEntry::key);
    table_.entries = entries_;
    table_.script_hashes = pages.script_hashes;
    table_.page_hashes = pages.page_hashes;
  }
  ProbeAssets(const ProbeAssets&) = delete;
  ProbeAssets& operator=(const ProbeAssets&) = delete;

  const context::EmbeddedAssets& table() const { return table_; }

 private:
  static std::vector<std::uint8_t> compress(const std::string& bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    out.resize(size);
    return out;
  }

  void add(std::string key, std::vector<std::uint8_t> bytes) {
    // std::list keeps each key's and blob's address while more are added.
    keys_.push_back(std::move(key));
    blobs_.push_back(std::move(bytes));
    entries_.push_back({keys_.back(), blobs_.back()});
  }

  std::list<std::string> keys_;
  std::list<std::vector<std::uint8_t>> blobs_;
  std::vector<context::AssetEntry> entries_;
  context::EmbeddedAssets table_;
};

}  // namespace vellumo::testing
