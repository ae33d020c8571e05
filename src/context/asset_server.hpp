#pragma once
// What the window shell's custom scheme answers for a page request: the file from the
// embedded table, its content type, and on HTML pages the page policy with the script
// hashes. Requests never reach the disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_assets.hpp"

namespace vellumo::context {

inline constexpr std::string_view kPolicyHeader = "Content-Security-Policy";

struct AssetResponse {
  std::string key;  // the entry that answered
  std::string_view content_type;
  std::vector<std::uint8_t> body;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// By the key's extension: text/html, text/javascript (a module script of any other
// type is refused), text/css, image/png, font/woff2; application/octet-stream otherwise.
std::string_view content_type_for(std::string_view key);

// `request_path` is the path of the request URI (no query, no fragment). It is
// percent-decoded, a trailing "/" dropped, an empty path taken as "index.html", and
// made into a key with one leading "/". A key that is missing, or whose entry does not
// decompress, is tried again with ".html" appended, then with "/index.html" appended,
// and last as "/index.html". None when even that fails.
std::optional<AssetResponse> serve_asset(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace vellumo::context
