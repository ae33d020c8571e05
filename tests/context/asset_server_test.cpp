// The page scheme's answers over a small hand-made table: key resolution, fall-backs,
// damaged entries, content types and the policy header on HTML only.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "context/asset_server.hpp"
#include "context/page_policy.hpp"

namespace vellumo::context {
namespace {

// Packs text the way the table stores it, so the fixtures can be written as plain strings.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // size goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // resize afterwards.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Owns the bytes and hands out a descriptor over them, entries sorted like the build's.
struct FixtureTable {
  // Deques, because push_back leaves existing elements where they are. With vectors, growth would
  // move short strings and the keys already held in entries would point at freed memory.
  std::deque<std::string> keys;
  std::deque<std::vector<std::uint8_t>> bytes;
  std::vector<AssetEntry> entries;
  std::vector<std::string_view> global{"'sha256-G1'", "'sha256-G2'"};
  std::vector<std::string_view> index_own{"'sha256-I'"};
  std::vector<PageHashes> pages;

  void add(std::string key, std::vector<std::uint8_t> data) {
    keys.push_back(std::move(key));
    bytes.push_back(std::move(data));
    // Refers to the element just stored, not to the parameters, which end with this call.
    entries.push_back({keys.back(), bytes.back()});
  }
  void add_file(std::string key, std::string_view content) { add(std::move(key), brotli(content)); }

  // The result only refers to this table's members, so the table must outlive it. Call it after
  // the last add, since a later one can move the entries.
  EmbeddedAssets descriptor() {
    std::ranges::sort(entries, {}, &AssetEntry::key);
    // Only the manager shell is listed with a hash of its own; the popup has no entry here and so
    // exercises the case of a page without one.
    pages = {{"/index.html", index_own}};
    return {entries, global, pages};
  }
};

// The entries point into this object's own deques. Returning it builds or moves it without
// relocating those elements, whereas a copy would keep pointing into the original.
FixtureTable standard_fixture() {
  FixtureTable t;
  t.add_file("/index.html", "manager shell");
  t.add_file("/popup.html", "popup shell");
  t.add_file("/assets/app.js", "console.log(1)");
  t.add_file("/assets/a b.js", "spaced");
  t.add_file("/assets/panel.css", "body{}");
  t.add_file("/assets/icon.png", "PNG");
  t.add_file("/assets/font.woff2", "wOF2");
  t.add_file("/assets/notes.txt", "notes");
  t.add_file("/docs.html", "docs page");
  t.add_file("/guide/index.html", "guide page");
  // Begins with "/guide.html", so a lookup by prefix would wrongly answer "/guide" with it.
  t.add_file("/guide.html.bak", "not a page");
  t.add("/broken.js", {0x1b, 0x2e, 0xff, 0x13, 0x37});
  auto truncated = brotli(std::string(5000, 'x') + "tail");
  // Half of a valid stream: decoding starts well but never reaches the end.
  truncated.resize(truncated.size() / 2);
  t.add("/truncated.js", std::move(truncated));
  auto trailing = brotli("body");
  // A complete stream plus one extra byte. Decoding has to end exactly where the input does, or
  // the entry counts as damaged.
  trailing.push_back(0);
  t.add("/trailing.js", std::move(trailing));
  return t;
}

TEST(ServeAsset, ResolvesRequestPathsToEntries) {
  struct Case {
    std::string_view path, key, body, type;
  };
  // "/guide/" shows the steps: the trailing slash goes, "/guide" and "/guide.html" aren't in the
  // table, "/guide/index.html" is. Percent escapes are decoded before the lookup, so "%61pp.js"
  // finds "app.js", while the malformed "%zz" ends at the manager shell. A ".txt" file gets the
  // general binary type.
  constexpr Case kCases[] = {
      {"", "/index.html", "manager shell", "text/html"},
      {"/", "/index.html", "manager shell", "text/html"},
      {"/index.html", "/index.html", "manager shell", "text/html"},
      {"/popup.html", "/popup.html", "popup shell", "text/html"},
      {"popup.html", "/popup.html", "popup shell", "text/html"},
      {"/assets/app.js", "/assets/app.js", "console.log(1)", "text/javascript"},
      {"/assets/app.js/", "/assets/app.js", "console.log(1)", "text/javascript"},
      {"/assets/a%20b.js", "/assets/a b.js", "spaced", "text/javascript"},
      {"/assets/%61pp.js", "/assets/app.js", "console.log(1)", "text/javascript"},
      {"/assets/panel.css", "/assets/panel.css", "body{}", "text/css"},
      {"/assets/icon.png", "/assets/icon.png", "PNG", "image/png"},
      {"/assets/font.woff2", "/assets/font.woff2", "wOF2", "font/woff2"},
      {"/assets/notes.txt", "/assets/notes.txt", "notes", "application/octet-stream"},
      // Fall-backs: ".html", then "/index.html", then the manager shell.
      {"/docs", "/docs.html", "docs page", "text/html"},
      {"/guide", "/guide/index.html", "guide page", "text/html"},
      {"/guide/", "/guide/index.html", "guide page", "text/html"},
      {"/assets/missing.js", "/index.html", "manager shell", "text/html"},
      {"/ASSETS/APP.JS", "/index.html", "manager shell", "text/html"},
      {"/assets/%zz.js", "/index.html", "manager shell", "text/html"},
      // A damaged entry counts as missing.
      {"/broken.js", "/index.html", "manager shell", "text/html"},
      {"/truncated.js", "/index.html", "manager shell", "text/html"},
      {"/trailing.js", "/index.html", "manager shell", "text/html"},
  };
  auto fixture = standard_fixture();
  const EmbeddedAssets assets = fixture.descriptor();
  for (const Case& c : kCases) {
    auto response = serve_asset(assets, c.path);
    ASSERT_TRUE(response) << c.path;
    // The key names the entry that really answered, so a fall-back can't pass for a direct hit.
    EXPECT_EQ(response->key, c.key) << c.path;
    EXPECT_EQ(text_of(response->body), c.body) << c.path;
    EXPECT_EQ(response->content_type, c.type) << c.path;
    // The policy follows the entry served, not the path asked for: "/assets/missing.js" carries
    // one because the answer is "/index.html".
    EXPECT_EQ(response->content_security_policy.has_value(), c.key.ends_with(".html")) << c.path;
  }
}

TEST(ServeAsset, HtmlCarriesThePolicyWithGlobalThenOwnHashes) {
  auto fixture = standard_fixture();
  const EmbeddedAssets assets = fixture.descriptor();
  // Compared as a whole string, so the order of directives and of hashes is fixed too; a change to
  // the page policy has to be repeated here.
  const std::string expected_index =
      "default-src 'self'; script-src 'self' 'sha256-G1' 'sha256-G2' 'sha256-I'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; "
      "form-action 'none'";
  EXPECT_EQ(serve_asset(assets, "/")->content_security_policy, expected_index);
  // The fall-back to the manager shell is an HTML answer like any other.
  EXPECT_EQ(serve_asset(assets, "/assets/missing.js")->content_security_policy, expected_index);

  // Differs from the index policy only by the missing 'sha256-I', which must not leak from one
  // page to another.
  const std::string expected_popup =
      "default-src 'self'; script-src 'self' 'sha256-G1' 'sha256-G2'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data:; font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; "
      "form-action 'none'";
  EXPECT_EQ(serve_asset(assets, "/popup.html")->content_security_policy, expected_popup);
}

TEST(ServeAsset, NothingWhenTheManagerShellItselfIsMissingOrDamaged) {
  FixtureTable empty;
  EXPECT_FALSE(serve_asset(empty.descriptor(), "/"));

  FixtureTable damaged;
  // Fall-backs end at this entry, so once it can't be decoded there is nothing left to serve for
  // "/" or an unknown path. The popup has its own entry and still answers.
  damaged.add("/index.html", {1, 2, 3});
  damaged.add_file("/popup.html", "popup shell");
  const EmbeddedAssets assets = damaged.descriptor();
  EXPECT_FALSE(serve_asset(assets, "/"));
  EXPECT_FALSE(serve_asset(assets, "/assets/missing.js"));
  EXPECT_EQ(text_of(serve_asset(assets, "/popup.html")->body), "popup shell");
}

TEST(ServeAsset, DecompressesFilesLargerThanOneWorkingBuffer) {
  std::string big;
  // Multiples of 7919 give "0,7919,15838," and so on, a text whose misplaced or repeated parts
  // would show in the comparison. The products stay below 100 million when the length is reached,
  // well within an int.
  for (int i = 0; big.size() < 100'000; ++i) big += std::to_string(i * 7919) + ",";
  FixtureTable t;
  t.add_file("/index.html", "shell");
  t.add_file("/assets/big.js", big);
  auto response = serve_asset(t.descriptor(), "/assets/big.js");
  ASSERT_TRUE(response);
  EXPECT_EQ(text_of(response->body), big);
}

TEST(FindAsset, ExactKeysOnly) {
  auto fixture = standard_fixture();
  const EmbeddedAssets assets = fixture.descriptor();
  // "/trailing.js" is found although its data is damaged: the lookup goes by key alone, and damage
  // shows only when the entry is decompressed.
  for (std::string_view key : {"/index.html", "/assets/app.js", "/guide/index.html", "/trailing.js"}) {
    const AssetEntry* entry = find_asset(assets, key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key, key);
  }
  // No tidying of paths happens at this level: "index.html" without its slash fails here, while
  // serve_asset accepts "popup.html". The near misses "app.j" and "app.jsx" sort just around
  // "app.js", and "/zzz" lies past the last key.
  for (std::string_view key : {"", "/", "index.html", "/Index.html", "/assets/app.j", "/assets/app.jsx", "/zzz"}) {
    EXPECT_EQ(find_asset(assets, key), nullptr) << key;
  }
}

}  // namespace
}  // namespace vellumo::context
