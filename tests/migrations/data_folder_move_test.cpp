/*
 * Runs move_data_folder, rebase_pack_paths and old_folder_has_library against plain path text and
 * real files under a temporary root. The table test feeds single paths to the rebasing alone. The
 * fixture tests lay out a previous folder and sometimes a current one, call the move, then compare
 * what each folder holds, plus the log or notices where these matter. Failures are forced either
 * by a replaced rename call that sets an errno or by a folder standing where a temporary file has
 * to be created.
 */
#include "migrations/data_folder_move.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "migrations/migration_fixture.hpp"
#include "store/config.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"

namespace vellumo::migrations::testing {
namespace {

// Equal members mean the path must stay as it is, and the test then also expects rebase_pack_paths
// to return false.
struct RebaseCase {
  std::string_view stored, rebased;
};
// A file below the old packs folder becomes relative to packs, with a doubled slash or a "."
// component ignored: "//packs/./work.json" gives "work.json". The packs folder itself has no
// remainder to keep, so like other paths in the old folder it only gets the new prefix. Paths
// outside, relative or empty stay unchanged.
constexpr RebaseCase kRebases[] = {
    {"/d/app.vellumo.prompt/packs/work.json", "work.json"},
    {"/d/app.vellumo.prompt/packs/team/review.json", "team/review.json"},
    {"/d/app.vellumo.prompt//packs/./work.json", "work.json"},
    {"/d/app.vellumo.prompt/exports/a.json", "/d/app.vellumo.desktop/exports/a.json"},
    {"/d/app.vellumo.prompt/packs", "/d/app.vellumo.desktop/packs"},
    {"/d/app.vellumo.prompt", "/d/app.vellumo.desktop"},
    // Whole components only: a sibling whose name merely begins the same stays.
    {"/d/app.vellumo.prompt2/packs/a.json", "/d/app.vellumo.prompt2/packs/a.json"},
    {"/d/app.vellumo.prompt.json", "/d/app.vellumo.prompt.json"},
    {"work.json", "work.json"},
    {"/elsewhere/a.json", "/elsewhere/a.json"},
    {"", ""},
};

TEST(RebasePackPaths, Table) {
  for (auto [stored, rebased] : kRebases) {
    store::Config config;
    store::PackMeta pack;
    pack.name = "P";
    pack.path = std::string(stored);
    config.packs.push_back(pack);
    // Edits config in place. The test creates neither folder, so the result has to come from the
    // path text alone.
    const bool changed = rebase_pack_paths(config, "/d/app.vellumo.prompt", "/d/app.vellumo.desktop");
    EXPECT_EQ(config.packs[0].path, rebased) << stored;
    EXPECT_EQ(changed, stored != rebased) << stored;
  }
}

class DataFolderMoveTest : public MigrationTest {};

TEST_F(DataFolderMoveTest, NothingToMoveWhenThePreviousFolderIsMissingOrAFile) {
  // No previous folder counts as success, so a start without older data is not taken for a failed
  // move.
  EXPECT_TRUE(move_data_folder(app_));
  write_bytes(previous(), "not a folder");
  EXPECT_TRUE(move_data_folder(app_));
  EXPECT_EQ(read_bytes(previous()), "not a folder");
  EXPECT_TRUE(log_.empty());
}

TEST_F(DataFolderMoveTest, EntriesAlreadyHereStayBehindWithTheOldFolder) {
  write_bytes(previous() / "vellumo.log", "old log");
  write_bytes(previous() / "snippets.json", "[]");
  write_bytes(previous() / "packs" / "deleted" / "gone.json", "{}");
  // Only vellumo.log exists on both sides, so it is the one entry that cannot move; the nested
  // packs tree has no counterpart and comes over whole.
  write_bytes(current() / "vellumo.log", "new log");

  EXPECT_TRUE(move_data_folder(app_));

  EXPECT_EQ(entries(previous()), (std::vector<std::string>{"vellumo.log"}));
  EXPECT_EQ(read_bytes(previous() / "vellumo.log"), "old log");
  EXPECT_EQ(read_bytes(current() / "vellumo.log"), "new log");
  EXPECT_EQ(read_bytes(current() / "snippets.json"), "[]");
  EXPECT_EQ(read_bytes(current() / "packs" / "deleted" / "gone.json"), "{}");
  // A name collision is no failure: the move returned true above and queues no notice, although
  // the old folder remains.
  EXPECT_TRUE(store::take_notices(app_).empty());
}

// Settings that do not parse, or have nothing to rebase, move byte for byte.
TEST_F(DataFolderMoveTest, SettingsAreRewrittenOnlyWhenAPathChanged) {
  for (std::string_view config : {R"({"packs":[{"name":"A","path":"a.json"}]})", R"({"packs":)"}) {
    // Clears what the last pass moved. Otherwise config.json would already be here, the new one
    // would stay behind and its content would go untested.
    fs::remove_all(current());
    write_bytes(previous() / "config.json", config);
    EXPECT_TRUE(move_data_folder(app_));
    EXPECT_EQ(read_bytes(current() / "config.json"), config);
  }
}

// A byte-order mark does not keep the paths from being rebased (load_config accepts
// such a file), and a hotkey the file names is kept as it is.
TEST_F(DataFolderMoveTest, SettingsWithAByteOrderMarkAreRebased) {
  write_bytes(previous() / "config.json", "\xEF\xBB\xBF{\"hotkey\":\"f9\",\"packs\":[{\"name\":\"A\",\"path\":\"" +
                                             (previous() / "packs" / "a.json").string() + "\"}]}");

  EXPECT_TRUE(move_data_folder(app_));

  auto config = store::deserialize_config(read_bytes(current() / "config.json"));
  // Stops the test on a parse error, because the lines below dereference the result.
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->hotkey, "f9");
  EXPECT_EQ(config->packs[0].path, "a.json");
}

TEST_F(DataFolderMoveTest, FailedRenameStopsTheMoveWithANotice) {
  write_bytes(previous() / "snippets.json", "[]");
  // The predicate accepts every path, so each no-replace rename fails with EACCES, whose number 13
  // appears in the notice below.
  store::ScopedFileCalls locked(failing_moves([](std::string_view) { return true; }, EACCES));

  EXPECT_FALSE(move_data_folder(app_));

  EXPECT_EQ(read_bytes(previous() / "snippets.json"), "[]");
  EXPECT_FALSE(fs::exists(current() / "snippets.json"));
  // The error text is written out instead of taken from os_error_text, so the full wording the
  // user sees is checked too.
  const auto message = "Couldn't move the library from " + previous().string() + " to " + current().string() +
                       " (Permission denied (os error 13)). It is still in the old folder \u2014 copy its "
                       "contents over by hand.";
  EXPECT_EQ(store::take_notices(app_), (std::vector<state::Notice>{{"data-dir-move-failed", message}}));
}

// The rebased settings cannot be written: the move counts as failed, although the
// entries did move (the old folder is kept, empty).
TEST_F(DataFolderMoveTest, FailedRebaseWriteFailsTheMove) {
  // The pack path lies in the old folder, so it needs rebasing and thus a write after the move.
  // With nothing to rebase the file would move untouched and the blocked write would not be
  // reached.
  write_bytes(previous() / "config.json",
             R"({"packs":[{"name":"A","path":")" + (previous() / "packs" / "a.json").string() + R"("}]})");
  fs::create_directories(current() / "config.json.tmp");

  EXPECT_FALSE(move_data_folder(app_));

  EXPECT_TRUE(fs::exists(current() / "config.json"));
  EXPECT_TRUE(fs::is_directory(previous()));
  const auto notices = store::take_notices(app_);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].message.find("(" + store::os_error_text(EISDIR) + ")"), std::string::npos);
}

TEST_F(DataFolderMoveTest, OldFolderHasLibraryOnlyWhenTheCurrentOneHasNone) {
  EXPECT_FALSE(old_folder_has_library(app_));
  write_bytes(previous() / "snippets.json", "[]");
  EXPECT_TRUE(old_folder_has_library(app_));
  // A library in the current folder takes precedence: with one in both places the answer turns
  // false again.
  write_bytes(current() / "snippets.json", "[]");
  EXPECT_FALSE(old_folder_has_library(app_));
}

}  // namespace
}  // namespace vellumo::migrations::testing
