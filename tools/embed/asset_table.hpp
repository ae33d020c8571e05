#pragma once
// Builds the embedded page table from a folder: every file Brotli-compressed, the
// SHA-256 hashes of the scripts, and a C++ source that places the compressed bytes
// (one binary blob pulled in with .incbin) into the `EmbeddedAssets` descriptor.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vellumo::tools {

struct BuiltAsset {
  std::string key;  // "/" + path within the folder
  std::vector<std::uint8_t> compressed;
};

struct BuiltTable {
  std::vector<BuiltAsset> assets;                   // sorted by key
  std::vector<std::string> script_hashes;           // one per ".js" file, key order
  std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;  // per ".html" key
};

// Reads every regular file under `folder` (names starting with "." are build
// book-keeping such as the page build's stamp and are left out).
std::expected<BuiltTable, std::string> build_table(const std::filesystem::path& folder);

// The CSP source for a script: "'sha256-" + standard base64 of the digest + "'".
std::string script_hash(std::string_view bytes);

// The hashes of the inline <script> elements of an HTML document, in document order.
std::vector<std::string> inline_script_hashes(std::string_view html);

// Writes the blob and the source that refers to it by absolute path.
std::expected<void, std::string> write_table(const BuiltTable& table, const std::filesystem::path& source,
                                             const std::filesystem::path& blob);

}  // namespace vellumo::tools
