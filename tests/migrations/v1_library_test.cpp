/*
 * Tests merge_v1_library, which brings settings and prompts from the oldest folder into the
 * current one without replacing files already there. Settings are copied as bytes; the old library
 * is parsed, filtered and appended to the seed library, then saved. The tests compare the files on
 * both sides, the log and the library revision, which is 1 after a successful merge and 0 when no
 * library was saved.
 */
#include "migrations/v1_library.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "migrations/migration_fixture.hpp"
#include "store/library_store.hpp"
#include "store/os_error.hpp"
#include "store/seed_library.hpp"

namespace vellumo::migrations::testing {
namespace {

// Keeps the library's order, so comparing two results checks the sequence as well as which prompts
// are present.
std::vector<std::string> ids(const store::Library& library) {
  std::vector<std::string> out;
  for (const auto& s : library) out.push_back(s.id);
  return out;
}

// The prefix is "sample-" with its hyphen, matched case-sensitively and only at the start:
// "sample-" itself goes, while "sample", "Sample-b" and "x-sample-c" stay.
TEST(DropSampleSnippets, KeepsAllButTheSamplePrefix) {
  store::Library library;
  for (const char* id : {"sample-intro", "a", "Sample-b", "sample", "sample-", "x-sample-c"}) {
    store::Snippet snippet;
    snippet.id = id;
    library.push_back(snippet);
  }
  EXPECT_EQ(ids(drop_sample_snippets(library)), (std::vector<std::string>{"a", "Sample-b", "sample", "x-sample-c"}));
}

class V1LibraryTest : public MigrationTest {
 protected:
  // ASSERT macros cannot be used in a function that returns a value, so a parse error is recorded
  // with EXPECT and an empty library is returned in place of the missing one.
  store::Library load_current() {
    auto text = read_bytes(current() / "snippets.json");
    auto library = store::deserialize_snippet_list(text);
    EXPECT_TRUE(library) << library.error();
    return library.value_or(store::Library{});
  }
};

// The old prompts follow the seed library; samples and prompts the seed library
// already has by id are left out.
TEST_F(V1LibraryTest, OldPromptsFollowTheSeedLibrary) {
  const auto seed = store::seed_library();
  // seed[0] is used below to build a prompt whose id collides with the seed library.
  ASSERT_FALSE(seed.empty());
  // Of these prompts only v1-a and v1-b may survive: the second is a sample, and the third shares
  // an id with the seed library, which wins even though title and text differ. The use count on
  // v1-b shows that fields other than the id come through the merge.
  const std::string old_library = R"([{"id":"v1-a","title":"A","text":"a"},)"
                                  R"({"id":"sample-intro","title":"Intro","text":"i"},)"
                                  R"({"id":")" + seed[0].id + R"(","title":"Edited seed","text":"e"},)"
                                  R"({"id":"v1-b","title":"B","text":"b","uses":4}])";
  write_bytes(oldest() / "snippets.json", old_library);

  merge_v1_library(app_);

  auto expected = ids(seed);
  expected.push_back("v1-a");
  expected.push_back("v1-b");
  const auto merged = load_current();
  EXPECT_EQ(ids(merged), expected);
  EXPECT_EQ(merged.back().uses, 4u);
  EXPECT_EQ(store::library_revision(app_), 1u);
  // The oldest folder is only read, so its data stays as it was.
  EXPECT_EQ(read_bytes(oldest() / "snippets.json"), old_library);
  EXPECT_TRUE(log_.empty());
}

// An old library that cannot be read (not JSON, or with a byte-order mark, which this
// reader does not skip) counts as empty: the seed library alone is saved.
TEST_F(V1LibraryTest, UnreadableOldLibraryGivesTheSeedLibrary) {
  for (std::string_view old_library : {"not json", "\xEF\xBB\xBF[]", "\xFF"}) {
    // Removes the library merged on the previous pass; while it exists the merge leaves it alone
    // and the next input would not be tried. On the first pass there is nothing to remove, which
    // is no error.
    fs::remove(current() / "snippets.json");
    write_bytes(oldest() / "snippets.json", old_library);
    merge_v1_library(app_);
    EXPECT_EQ(ids(load_current()), ids(store::seed_library()));
    EXPECT_EQ(read_bytes(oldest() / "snippets.json"), old_library);
  }
}

TEST_F(V1LibraryTest, ExistingFilesAreNeverReplaced) {
  write_bytes(oldest() / "config.json", R"({"hotkey":"f1"})");
  write_bytes(oldest() / "snippets.json", "[]");
  // The hotkeys differ between the folders, so a copy over this file would show.
  write_bytes(current() / "config.json", R"({"hotkey":"f2"})");
  write_bytes(current() / "snippets.json", R"([{"id":"c","title":"c","text":"c"}])");

  merge_v1_library(app_);

  EXPECT_EQ(read_bytes(current() / "config.json"), R"({"hotkey":"f2"})");
  EXPECT_EQ(read_bytes(current() / "snippets.json"), R"([{"id":"c","title":"c","text":"c"}])");
  // Still 0, so the library was not saved again, not even with equal content.
  EXPECT_EQ(store::library_revision(app_), 0u);
}

// The settings come over byte for byte, whatever they hold.
TEST_F(V1LibraryTest, SettingsAreCopiedAsTheyAre) {
  // The byte-order mark, the spacing, the extra key and the final newline are details that parsing
  // and rewriting could lose.
  const std::string settings = "\xEF\xBB\xBF{\"hotkey\": \"f1\", \"old\": 1}\n";
  write_bytes(oldest() / "config.json", settings);
  merge_v1_library(app_);
  EXPECT_EQ(read_bytes(current() / "config.json"), settings);
  // Without an old library the merge does not write the seed library either.
  EXPECT_FALSE(fs::exists(current() / "snippets.json"));
  // The mask leaves the nine read, write and execute bits, which must come to 0600.
  EXPECT_EQ(fs::status(current() / "config.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(V1LibraryTest, FailuresAreLoggedAndTheStartGoesOn) {
  write_bytes(oldest() / "config.json", "{}");
  write_bytes(oldest() / "snippets.json", "[]");
  // Folders under both temporary names make each write fail with EISDIR. The library step still
  // has to run after the settings copy failed, which the order of the log lines below shows.
  fs::create_directories(current() / "config.json.tmp");
  fs::create_directories(current() / "snippets.json.tmp");

  merge_v1_library(app_);

  // Expected twice: the store logs the failed save, then the migration logs the same error with
  // its own prefix.
  const std::string blocked = (current() / "snippets.json.tmp").string() + ": " + store::os_error_text(EISDIR);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "WARN vellumo_lib::migrations: v1 migration: couldn't copy " +
                          (oldest() / "config.json").string() + ": " + store::os_error_text(EISDIR),
                      "WARN vellumo_lib::store: couldn't save the library: " + blocked,
                      "ERROR vellumo_lib::migrations: v1 migration: couldn't write the merged library: " + blocked,
                  }));
  EXPECT_EQ(store::library_revision(app_), 0u);
}

}  // namespace
}  // namespace vellumo::migrations::testing
