/*
 * Pins how pack paths change between stored and absolute form, and how a library gets missing
 * packs and tags filled in. A path inside the packs folder is stored relative to it:
 * relink_pack_paths rewrites a Config in place, while absolute_pack_paths returns a joined copy.
 * The helpers with_paths and paths_of carry plain string lists into and out of a Config, so whole
 * lists are compared, order included.
 */
#include "store/pack_paths.hpp"

#include <gtest/gtest.h>

#include "store/normalize_library.hpp"

namespace vellumo::store {
namespace {

const std::filesystem::path kPacks = "/home/u/.local/share/app.vellumo.desktop/packs";

// Matching goes by whole path components: "packs2" begins with the folder's text yet stays
// absolute, and so does the folder itself, which has no remainder to store. The byte FF is not
// valid UTF-8 and is stored as U+FFFD, the bytes EF BF BD.
TEST(RelativePackPath, Table) {
  struct Case {
    const char* path;
    const char* stored;
  };
  const Case cases[] = {
      {"/home/u/.local/share/app.vellumo.desktop/packs/work.json", "work.json"},
      {"/home/u/.local/share/app.vellumo.desktop/packs/sub/x.json", "sub/x.json"},
      {"/home/u/.local/share/app.vellumo.desktop/packs", "/home/u/.local/share/app.vellumo.desktop/packs"},
      {"/home/u/.local/share/app.vellumo.desktop/packs2/w.json", "/home/u/.local/share/app.vellumo.desktop/packs2/w.json"},
      {"/mnt/other/w.json", "/mnt/other/w.json"},
      {"/home/u/.local/share/app.vellumo.desktop/packs/caf\xFF.json", "caf\xEF\xBF\xBD.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_pack_path(kPacks, c.path), c.stored) << c.path;
}

Config with_paths(std::vector<std::string> paths) {
  Config c;
  for (auto& p : paths) c.packs.push_back({"P" + std::to_string(c.packs.size()), false, std::move(p), std::nullopt});
  return c;
}

std::vector<std::string> paths_of(const Config& c) {
  std::vector<std::string> out;
  for (const auto& p : c.packs) out.push_back(p.path);
  return out;
}

TEST(RelinkPackPaths, OnlyAbsolutePathsIntoThePacksFolderChange) {
  Config c = with_paths({"a.json", "", "/mnt/x.json", (kPacks / "b.json").string(), "sub/c.json"});
  EXPECT_TRUE(relink_pack_paths(c, kPacks));
  EXPECT_EQ(paths_of(c), (std::vector<std::string>{"a.json", "", "/mnt/x.json", "b.json", "sub/c.json"}));
  // The first pass left no absolute path into the folder, so a second one reports no change.
  EXPECT_FALSE(relink_pack_paths(c, kPacks));

  Config unchanged = with_paths({"a.json", "", "/mnt/x.json"});
  EXPECT_FALSE(relink_pack_paths(unchanged, kPacks));
}

TEST(AbsolutePackPaths, JoinsRelativePathsAndKeepsTheRest) {
  const Config stored = with_paths({"a.json", "", "/mnt/x.json", "sub/c.json"});
  const Config shown = absolute_pack_paths(stored, kPacks);
  // An empty path must stay empty, since joining it would yield the packs folder itself.
  EXPECT_EQ(paths_of(shown), (std::vector<std::string>{(kPacks / "a.json").string(), "", "/mnt/x.json",
                                                       (kPacks / "sub/c.json").string()}));
  EXPECT_EQ(shown.packs[0].name, "P0");
}

TEST(NormalizeLibrary, Table) {
  struct Case {
    const char* id;
    std::vector<std::string> tags;
    const char* pack;
    const char* category;
    std::vector<std::string> tags_after;
    const char* pack_after;
  };
  // The id prefix is matched case-sensitively, so "Starter-review" falls to "My prompts". A
  // category becomes the only tag, in lower case, when there are no tags; with {"kept"} present,
  // "Ignored" adds nothing. The Greek capital sigma that ends a word becomes the final form, not
  // the ordinary small one.
  const Case cases[] = {
      {"starter-review", {}, "", "", {}, "Starter"},
      {"Starter-review", {}, "", "", {}, "My prompts"},
      {"x", {}, "", "work", {"work"}, "My prompts"},
      {"x", {}, "Mine", "\xC3\x84RGER \xCE\x9F\xCE\xA3", {"\xC3\xA4rger \xCE\xBF\xCF\x82"}, "Mine"},
      {"x", {"kept"}, "Mine", "Ignored", {"kept"}, "Mine"},
  };
  for (const auto& c : cases) {
    Snippet s;
    s.id = c.id;
    s.tags = c.tags;
    s.pack = c.pack;
    s.category = c.category;
    s.uses = 3;
    Library library{s};
    normalize_library(library);
    EXPECT_EQ(library[0].tags, c.tags_after) << c.id;
    EXPECT_EQ(library[0].pack, c.pack_after) << c.id;
    // The category is copied into the tags, not moved, so the field keeps its value.
    EXPECT_EQ(library[0].category, c.category);
    EXPECT_EQ(library[0].uses, 3u);
  }
}

}  // namespace
}  // namespace vellumo::store
