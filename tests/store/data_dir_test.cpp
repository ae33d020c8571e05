/*
 * Checks the functions that turn an AppHandle into paths in the data folder, and the texts that
 * describe system errors and paths. The folder functions create what they name, so the tests look
 * at the disk as well as at the returned path.
 */
#include "store/data_dir.hpp"

#include "store/os_error.hpp"
#include "store/write_atomic.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

class DataDirTest : public StoreTest {};

TEST_F(DataDirTest, IsTheIdentifierUnderTheDataRootCreatedOnEveryCall) {
  const fs::path expected = root.path() / "app.vellumo.desktop";
  EXPECT_EQ(data_dir(app), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_EQ(packs_dir(app), expected / "packs");
  EXPECT_TRUE(fs::is_directory(expected / "packs"));
  EXPECT_EQ(config_path(app), expected / "config.json");
  EXPECT_EQ(library_path(app), expected / "snippets.json");

  // Nothing is cached: a folder removed meanwhile is made again.
  fs::remove_all(expected);
  // Only packs_dir is called after the removal, so it has to make the parent folder too.
  EXPECT_EQ(packs_dir(app), expected / "packs");
  EXPECT_TRUE(fs::is_directory(expected / "packs"));
}

// The data folder (and so WebKit's storage inside it) is the user's alone, also one
// an older build made 0755.
TEST_F(DataDirTest, IsPrivate) {
  // The mask is 0777, so set-id and sticky bits take no part in the comparison.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(data_dir(app)), fs::perms::owner_all);
  fs::permissions(dir(), static_cast<fs::perms>(0755));
  EXPECT_EQ(mode(data_dir(app)), fs::perms::owner_all);
}

TEST_F(DataDirTest, PacksFolderThatCannotBeCreatedIsStillReturnedAndTheWriteFails) {
  // A plain file under the folder's name makes its creation fail. packs_dir returns just a path,
  // so the failure first shows when something is written below it.
  write_bytes(dir() / "packs", "a file where the folder belongs");
  const fs::path packs = packs_dir(app);
  EXPECT_EQ(packs, dir() / "packs");
  auto written = write_atomic(packs / "work.json", "{}", clock);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Not a directory (os error 20)");
}

TEST(DataDirDeathTest, NoDataRootStopsTheProgram) {
  state::AppState state;
  RecordingClock clock;
  state::AppHandle app(state, fs::path(), clock);
  // The statement runs in a child process, so the expected abort does not end the test program.
  EXPECT_DEATH(data_dir(app), "no app config dir available");
}

TEST(OsErrorText, IsTheSystemMessageAndTheCode) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(21), "Is a directory (os error 21)");
  EXPECT_EQ(os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

TEST(PathText, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
  EXPECT_EQ(path_text("/data/caf\xC3\xA9.json"), "/data/caf\xC3\xA9.json");
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  // The lone 0xFF becomes the three bytes of U+FFFD.
  EXPECT_EQ(path_text("/data/a\xFF" "b.json"), "/data/a\xEF\xBF\xBD" "b.json");
  EXPECT_EQ(read_failure("/d/config.json", "boom"), "/d/config.json: boom");
}

}  // namespace
}  // namespace vellumo::store::testing
