// The table compiled into this test is the one built from the real page build (or the
// placeholder page of a build without pages): it must hold exactly those files, and
// the pages must keep to what the page policy allows.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "context/asset_server.hpp"
#include "context/embedded_assets.hpp"

namespace vellumo::context {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built files by key; names starting with "." are the build's book-keeping.
std::map<std::string, std::string> built_files() {
  const fs::path root = VELLUMO_EMBEDDED_DIR;
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files["/" + it->path().lexically_relative(root).generic_string()] = read(it->path());
  }
  return files;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(PageBuild, TableHoldsExactlyTheBuiltFiles) {
  const auto files = built_files();
  const EmbeddedAssets& assets = embedded_assets();
  ASSERT_TRUE(files.contains("/index.html"));
  ASSERT_TRUE(files.contains("/popup.html"));

  std::vector<std::string> keys;
  for (const AssetEntry& entry : assets.entries) keys.emplace_back(entry.key);
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : files) expected.push_back(key);
  EXPECT_EQ(keys, expected);  // std::map orders by bytes, as the table must be

  for (const AssetEntry& entry : assets.entries) {
    const auto it = files.find(std::string(entry.key));
    if (it == files.end()) continue;
    const auto body = decompress_asset(entry.compressed);
    ASSERT_TRUE(body) << entry.key;
    EXPECT_TRUE(std::ranges::equal(*body, it->second, {}, {}, [](char c) { return static_cast<std::uint8_t>(c); }))
        << entry.key;
  }
}

TEST(PageBuild, ScriptHashesCoverEveryScriptInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& [key, bytes] : built_files()) {
    if (key.ends_with(".js")) expected.push_back(sha256_source(bytes));
  }
  const EmbeddedAssets& assets = embedded_assets();
  const std::vector<std::string> hashes(assets.script_hashes.begin(), assets.script_hashes.end());
  EXPECT_EQ(hashes, expected);
  for (const std::string& hash : hashes) EXPECT_EQ(hash.size(), 53u) << hash;

  // The shells carry no inline script, so no page adds hashes of its own; the served
  // policy names exactly the global ones.
  std::string sources;
  for (const std::string& hash : hashes) sources += " " + hash;
  for (const auto& [key, bytes] : built_files()) {
    if (!key.ends_with(".html")) continue;
    const auto own = std::ranges::find(assets.page_hashes, std::string_view(key), &PageHashes::page);
    ASSERT_NE(own, assets.page_hashes.end()) << key;
    EXPECT_TRUE(own->hashes.empty()) << key;
    const auto response = serve_asset(assets, key);
    ASSERT_TRUE(response && response->content_security_policy) << key;
    EXPECT_NE(response->content_security_policy->find("script-src 'self'" + sources + ";"), std::string::npos);
  }
}

TEST(PageBuild, PagesKeepToThePolicy) {
  // Inline scripts would be refused by the policy; inline styles in the shells are not
  // needed; a data: font would not load (fonts only from the app's own origin).
  const std::regex script_tag(R"(<script\b([^>]*)>([\s\S]*?)</script)", std::regex::icase);
  const std::regex style_element(R"(<style\b)", std::regex::icase);
  const std::regex style_attribute(R"(<[^>]*\sstyle\s*=)", std::regex::icase);
  const std::regex handler_attribute(R"(<[^>]*\son[a-z]+\s*=)", std::regex::icase);
  const std::regex data_font(R"(data:(font/|application/(x-)?font))", std::regex::icase);
  for (const auto& [key, bytes] : built_files()) {
    if (key.ends_with(".html")) {
      for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), script_tag); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1], content = (*it)[2];
        EXPECT_NE(attributes.find("src="), std::string::npos) << key << ": a script without src";
        EXPECT_EQ(content.find_first_not_of(" \t\r\n"), std::string::npos) << key << ": inline script";
      }
      EXPECT_FALSE(std::regex_search(bytes, style_element)) << key << ": style element";
      EXPECT_FALSE(std::regex_search(bytes, style_attribute)) << key << ": style attribute";
      EXPECT_FALSE(std::regex_search(bytes, handler_attribute)) << key << ": event handler attribute";
    }
    if (key.ends_with(".css") || key.ends_with(".js") || key.ends_with(".html")) {
      EXPECT_FALSE(std::regex_search(bytes, data_font)) << key << ": font as a data URL";
    }
  }
}

TEST(PageBuild, BothPagesShowTheApplicationIcon) {
  // The page icon and the window icon are one picture: each shell links a PNG in the
  // build that is the icons/32x32.png file, byte for byte.
  const std::string icon = read(VELLUMO_ICON_PNG);
  ASSERT_FALSE(icon.empty());
  const auto files = built_files();
  if (!std::ranges::any_of(files, [](const auto& file) { return file.first.starts_with("/assets/"); })) {
    GTEST_SKIP() << "a build without pages has no page icon";
  }
  const std::regex icon_link(R"(<link\b[^>]*\brel="icon"[^>]*>)");
  const std::regex href(R"re(\bhref="\.?(/[^"]+)")re");
  for (const char* shell : {"/index.html", "/popup.html"}) {
    std::smatch link, target;
    const std::string& html = files.at(shell);
    ASSERT_TRUE(std::regex_search(html, link, icon_link)) << shell << " links no icon";
    const std::string tag = link.str();
    EXPECT_NE(tag.find(R"(type="image/png")"), std::string::npos) << tag;
    ASSERT_TRUE(std::regex_search(tag, target, href)) << tag;
    ASSERT_TRUE(files.contains(target[1].str())) << tag;
    EXPECT_EQ(files.at(target[1].str()), icon) << tag;
  }
}

}  // namespace
}  // namespace vellumo::context
