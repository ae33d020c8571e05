#include "embed/asset_table.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vellumo::tools {
namespace fs = std::filesystem;

namespace {

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

// Quality 11: the build pays once, every request reads less. The window is the
// smallest that holds the whole file, because the decoder's ring buffer follows the
// declared window: a 4 MiB window would cost each request a 4 MiB allocation.
std::expected<std::vector<std::uint8_t>, std::string> compress(std::string_view bytes) {
  int window = BROTLI_MIN_WINDOW_BITS;
  while (window < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << window) - 16 < bytes.size()) ++window;
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  if (out.empty()) out.resize(16);  // room for the stream of an empty file
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, window, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data())) {
    return std::unexpected(std::string("Brotli compression failed"));
  }
  out.resize(size);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A C++ string literal for `text`: printable ASCII as is, everything else escaped in
// octal (octal escapes stop after three digits, so no following character is eaten).
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    }
  }
  return out + "\"";
}

}  // namespace

std::string script_hash(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)> b64{};
  sodium_bin2base64(b64.data(), b64.size(), digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string source = "'sha256-";
  source.append(b64.data());
  source.push_back('\'');
  return source;
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  // Tag-level scan, enough for the page build's shells: a script element's content is
  // everything between the end of its start tag and the next "</script".
  const std::string low = lower(html);
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    const std::size_t open_end = low.find('>', at);
    if (open_end == std::string::npos) break;
    const std::size_t close = low.find("</script", open_end + 1);
    if (close == std::string::npos) break;
    const std::string_view content = html.substr(open_end + 1, close - open_end - 1);
    if (content.find_first_not_of(" \t\r\n\f") != std::string_view::npos) hashes.push_back(script_hash(content));
    at = close + 1;
  }
  return hashes;
}

std::expected<BuiltTable, std::string> build_table(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(folder.string() + " is not a folder");

  std::vector<std::pair<std::string, fs::path>> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string key = it->path().lexically_relative(folder).generic_string();
    key.insert(key.begin(), '/');  // not "/" + ...: GCC 12 at -O3 misreads that (-Wrestrict)
    files.emplace_back(std::move(key), it->path());
  }
  if (ec) return std::unexpected("cannot list " + folder.string() + ": " + ec.message());
  std::ranges::sort(files);

  BuiltTable table;
  for (const auto& [key, path] : files) {
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto compressed = compress(*bytes);
    if (!compressed) return std::unexpected(path.string() + ": " + compressed.error());
    if (key.ends_with(".js")) table.script_hashes.push_back(script_hash(*bytes));
    if (key.ends_with(".html")) table.page_hashes.emplace_back(key, inline_script_hashes(*bytes));
    table.assets.push_back({key, std::move(*compressed)});
  }
  return table;
}

std::expected<void, std::string> write_table(const BuiltTable& table, const fs::path& source, const fs::path& blob) {
  const std::string blob_path = fs::absolute(blob).string();
  if (blob_path.find_first_of("\"\\\n") != std::string::npos) {
    return std::unexpected("the blob path " + blob_path + " cannot be named in an .incbin directive");
  }

  std::string bytes;
  std::ostringstream src;
  src << "// Generated by vellumo_embed from the page build; do not edit.\n"
         "#include <array>\n"
         "#include <string_view>\n\n"
         "#include \"context/embedded_assets.hpp\"\n\n"
         "// The compressed files, one after another, straight from the blob file: large data\n"
         "// stays out of the compiler's initialisers.\n"
         "__asm__(\n"
         "    \".pushsection .rodata.vellumo_assets,\\\"a\\\",@progbits\\n\"\n"
         "    \".globl vellumo_assets_blob\\n\"\n"
         "    \".hidden vellumo_assets_blob\\n\"\n"
         "    \".type vellumo_assets_blob, @object\\n\"\n"
         "    \"vellumo_assets_blob:\\n\"\n"
         "    \".incbin \\\""
      << blob_path
      << "\\\"\\n\"\n"
         "    \".size vellumo_assets_blob, . - vellumo_assets_blob\\n\"\n"
         "    \".popsection\\n\");\n\n"
         "extern \"C\" const unsigned char vellumo_assets_blob[];\n\n"
         "namespace vellumo::context {\nnamespace {\n\n";

  src << "const std::array<AssetEntry, " << table.assets.size() << "> kEntries{{\n";
  for (const auto& asset : table.assets) {
    src << "    {" << cpp_literal(asset.key) << ", {vellumo_assets_blob + " << bytes.size() << ", "
        << asset.compressed.size() << "}},\n";
    bytes.append(reinterpret_cast<const char*>(asset.compressed.data()), asset.compressed.size());
  }
  src << "}};\n\n";

  src << "constexpr std::array<std::string_view, " << table.script_hashes.size() << "> kScriptHashes{{\n";
  for (const auto& hash : table.script_hashes) src << "    " << cpp_literal(hash) << ",\n";
  src << "}};\n\n";

  for (std::size_t i = 0; i < table.page_hashes.size(); ++i) {
    const auto& hashes = table.page_hashes[i].second;
    src << "constexpr std::array<std::string_view, " << hashes.size() << "> kPage" << i << "{{\n";
    for (const auto& hash : hashes) src << "    " << cpp_literal(hash) << ",\n";
    src << "}};\n";
  }
  src << "\nconst std::array<PageHashes, " << table.page_hashes.size() << "> kPageHashes{{\n";
  for (std::size_t i = 0; i < table.page_hashes.size(); ++i) {
    src << "    {" << cpp_literal(table.page_hashes[i].first) << ", kPage" << i << "},\n";
  }
  src << "}};\n\n"
         "}  // namespace\n\n"
         "const EmbeddedAssets& embedded_assets() {\n"
         "  static const EmbeddedAssets assets{kEntries, kScriptHashes, kPageHashes};\n"
         "  return assets;\n"
         "}\n\n"
         "}  // namespace vellumo::context\n";

  if (auto ok = write_file(blob, bytes); !ok) return ok;
  return write_file(source, src.str());
}

}  // namespace vellumo::tools
