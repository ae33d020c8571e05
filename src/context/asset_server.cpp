/*
 * Answers a request path from the embedded asset table. The path is decoded, normalised to a key
 * that starts with a slash and tried under several names; the first entry that is found and
 * decompresses becomes the response. HTML responses also carry a content security policy built
 * from that page's script hashes.
 */
#include "context/asset_server.hpp"

#include <array>

#include "context/page_policy.hpp"

namespace vellumo::context {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 must still be a valid index, so a final "%4" stays literal while "%41" gives 4 * 16 +
    // 1 = 65, an "A". Decoded bytes are not scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string key_for_path(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  // "/" becomes empty here and ends up as "/index.html"; "/docs/" becomes "/docs". Decoding came
  // first, so a final "%2F" counts as a slash too.
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return "/" + path;
}

std::optional<AssetResponse> answer(const EmbeddedAssets& assets, const std::string& key) {
  const AssetEntry* entry = find_asset(assets, key);
  if (!entry) return std::nullopt;
  auto body = decompress_asset(entry->compressed);
  if (!body) return std::nullopt;
  AssetResponse response{key, content_type_for(key), std::move(*body), std::nullopt};
  if (key.ends_with(".html")) {
    const auto hashes = script_hashes_for(assets, key);
    response.content_security_policy = page_policy(hashes);
  }
  return response;
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  constexpr std::array<Type, 5> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  }};
  for (const Type& t : kTypes) {
    if (key.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

std::optional<AssetResponse> serve_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  const std::string key = key_for_path(request_path);
  // For "/docs" the tries are "/docs", "/docs.html", "/docs/index.html" and "/index.html". An
  // unknown path, or an entry that fails to decompress, can thus end at the index page, with that
  // page's key and type; nothing is returned only when the index page fails as well.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (auto response = answer(assets, candidate)) return response;
  }
  return std::nullopt;
}

}  // namespace vellumo::context
