#include "packs/file_naming.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "packs_fixture.hpp"
#include "text/utf.hpp"

namespace vellumo::packs {
namespace {

using testing::entries;
using testing::TempFolder;
using testing::write_bytes;
namespace fs = std::filesystem;

struct StemCase {
  std::string_view name, stem;
};

constexpr StemCase kStems[] = {
    {"Code Review", "code-review"},
    {"  --\u00dcn\u00efcode & Co.--", "\u00fcn\u00efcode-co"},
    {"!!!", "pack"},
    {"My prompts", "my-prompts"},
    {"\u00c4rger/\u00dcberblick", "\u00e4rger-\u00fcberblick"},
    {"a  -  b", "a-b"},
    {"---", "pack"},
    {"", "pack"},
    {"snake_case\tand\nlines", "snake-case-and-lines"},
    {"\U0001F680 Launch", "launch"},
    // Numbers of every kind count as digits: superscript two (No), Roman twelve (Nl,
    // lower-cased to its small form), Arabic-Indic one (Nd).
    {"x\u00b2", "x\u00b2"},
    {"\u216b", "\u217b"},
    {"Chapter \u0661", "chapter-\u0661"},
    // Each character on its own: capital sigma is always σ, never the final ς; the
    // full mapping of İ is i and a combining dot.
    {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c3"},
    {"\u0130stanbul", "i\u0307stanbul"},
    // A combining mark is not a letter: it becomes a hyphen.
    {"Cafe\u0301", "cafe"},
    {"Cafe\u0301s", "cafe-s"},
    {"e\u0301\u0301e", "e-e"},
    // Device names, compared in ASCII upper case after the stem is made.
    {"NUL", "nul-pack"},
    {"nul", "nul-pack"},
    {"Con", "con-pack"},
    {"aux.", "aux-pack"},
    {"PRN", "prn-pack"},
    {"LPT1", "lpt1-pack"},
    {"com9", "com9-pack"},
    {"COM10", "com10"},
    {"COM0", "com0"},
    {"LPT0", "lpt0"},
    {"console", "console"},
    {"prn 2", "prn-2"},
    {"COM\u00b9", "com\u00b9"},
    {"COM\u0661", "com\u0661"},
};

TEST(PackFileStem, Table) {
  for (auto [name, stem] : kStems) EXPECT_EQ(pack_file_stem(name), stem) << name;
}

TEST(PackFileStem, LongNamesAreCutAtACharacterBoundaryWithoutATrailingHyphen) {
  const std::size_t budget = kMaxPackFileNameBytes - 5;  // room for ".json"

  // 300 two-byte letters: cut to whole characters.
  std::string umlauts;
  for (int i = 0; i < 300; ++i) umlauts += "\u00e4";
  std::string stem = pack_file_stem(umlauts);
  EXPECT_LE(stem.size(), budget);
  EXPECT_GE(stem.size(), budget - 1);
  EXPECT_TRUE(text::is_valid_utf8(stem));

  // "x y y y ...": the cut lands on a hyphen, which is dropped.
  std::string words = "x";
  for (int i = 0; i < 149; ++i) words += " y";
  ASSERT_EQ(words.size(), 299u);
  stem = pack_file_stem(words);
  EXPECT_EQ(stem.size(), budget - 1);
  EXPECT_EQ(stem.back(), 'y');

  // A name that fits is not cut.
  EXPECT_EQ(pack_file_stem(std::string(budget, 'a')), std::string(budget, 'a'));
}

TEST(FitFileStem, LeavesRoomForEachCandidateSuffix) {
  const std::string base(300, 'a');
  EXPECT_EQ(json_candidate_name(base, 1), std::string(kMaxPackFileNameBytes - 5, 'a') + ".json");
  EXPECT_EQ(json_candidate_name(base, 12), std::string(kMaxPackFileNameBytes - 8, 'a') + "-12.json");
  EXPECT_EQ(json_candidate_name("work", 1), "work.json");
  EXPECT_EQ(json_candidate_name("work", 2), "work-2.json");
  // Only a hyphen left by the cut is dropped; a short base keeps its own.
  EXPECT_EQ(fit_file_stem("a-", ".json"), "a-");
}

TEST(FreeJsonPath, TakesTheFirstNameAtWhichNothingExists) {
  TempFolder folder;
  EXPECT_EQ(free_json_path(folder.path(), "work"), folder.path() / "work.json");

  write_bytes(folder.path() / "work.json", "{}");
  write_bytes(folder.path() / "work-2.json", "{}");
  EXPECT_EQ(free_json_path(folder.path(), "work"), folder.path() / "work-3.json");

  // A dangling link and a folder are entries too: a rename would not replace them.
  ASSERT_EQ(::symlink("nowhere", (folder.path() / "home.json").c_str()), 0);
  fs::create_directory(folder.path() / "home-2.json");
  EXPECT_EQ(free_json_path(folder.path(), "home"), folder.path() / "home-3.json");
  EXPECT_EQ(entries(folder.path()).size(), 4u);  // the search creates nothing
}

TEST(FreeJsonPath, AFolderThatCannotBeSearchedIsAnErrorNotAFreeName) {
  TempFolder folder;
  write_bytes(folder.path() / "packs", "not a folder");
  auto found = free_json_path(folder.path() / "packs", "work");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Not a directory (os error 20)");
}

TEST(FreeJsonPath, EveryCandidateFitsTheFileSystem) {
  TempFolder folder;
  const std::string base(400, 'w');
  auto first = free_json_path(folder.path(), base);
  ASSERT_TRUE(first) << first.error();
  write_bytes(*first, "{}");
  auto second = free_json_path(folder.path(), base);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->filename().string().size(), kMaxPackFileNameBytes);
  write_bytes(*second, "{}");
  EXPECT_EQ(testing::read_bytes(*second), "{}");
}

TEST(FreeJsonPathAmong, AdoptsOnlyAnUnusedFileOfExactlyTheSamePackName) {
  TempFolder folder;
  const fs::path work = folder.path() / "work.json";
  write_bytes(work, R"({"name": "Work", "prompts": []})");

  EXPECT_EQ(free_json_path_among(folder.path(), "work", {}, "Work"), work);
  EXPECT_EQ(free_json_path_among(folder.path(), "work", {}, "work"), folder.path() / "work-2.json");
  const std::vector<std::string> taken{work.string()};
  EXPECT_EQ(free_json_path_among(folder.path(), "work", taken, "Work"), folder.path() / "work-2.json");
  // Taken paths compare as paths, not as texts.
  const std::vector<std::string> taken_loosely{folder.path().string() + "//work.json"};
  EXPECT_EQ(free_json_path_among(folder.path(), "work", taken_loosely, "Work"), folder.path() / "work-2.json");
}

TEST(FreeJsonPathAmong, FilesWithoutAReadableNameAreNeverAdopted) {
  TempFolder folder;
  write_bytes(folder.path() / "work.json", "not json");
  write_bytes(folder.path() / "work-2.json", R"({"name": 7})");
  write_bytes(folder.path() / "work-3.json", R"(["Work"])");
  write_bytes(folder.path() / "work-4.json", "\xEF\xBB\xBF{\"name\": \"Work\"}");
  EXPECT_EQ(free_json_path_among(folder.path(), "work", {}, "Work"), folder.path() / "work-4.json");
  EXPECT_EQ(free_json_path_among(folder.path(), "work", {}, "Home"), folder.path() / "work-5.json");
}

TEST(FreeGeneratedPath, NumbersTheScratchFilesOfOneSecond) {
  TempFolder folder;
  EXPECT_EQ(free_generated_path(folder.path(), 1741338302), folder.path() / "generated-1741338302.json");
  write_bytes(folder.path() / "generated-1741338302.json", "[]");
  EXPECT_EQ(free_generated_path(folder.path(), 1741338302), folder.path() / "generated-1741338302-2.json");
  EXPECT_EQ(free_generated_path(folder.path(), 0), folder.path() / "generated-0.json");
}

}  // namespace
}  // namespace vellumo::packs
