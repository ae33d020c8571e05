/*
 * Exercises moving a broken data file aside under a name built from the wall clock's seconds,
 * without replacing anything already there. The first candidate ends in the seconds alone, later
 * ones add -2, -3 and so on, until a move succeeds or the names run out. Tests swap single entries
 * of the FileCalls table through ScopedFileCalls to provoke races and refusals. Success returns
 * the new path; failure returns text that begins with the source path.
 */
#include "store/quarantine.hpp"

#include <cerrno>

#include "store/file_calls.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

class QuarantineTest : public StoreTest {};

TEST_F(QuarantineTest, NamesWithinOneSecondCountUp) {
  clock.set_wall_seconds(1741338302);
  const fs::path config = dir() / "config.json";
  // The clock stands still across the loop, so each name left by an earlier pass forces the next
  // suffix. Every file holds its own expected name as content, which shows that earlier files were
  // not overwritten.
  const char* expected[] = {"config.json.corrupt-1741338302", "config.json.corrupt-1741338302-2",
                            "config.json.corrupt-1741338302-3"};
  for (const char* name : expected) {
    write_bytes(config, name);
    auto moved = quarantine_file(config, clock);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(*moved, dir() / name);
    EXPECT_EQ(read_bytes(*moved), name);
    EXPECT_FALSE(fs::exists(config));
  }
}

TEST_F(QuarantineTest, NameTable) {
  struct Case {
    long long wall_seconds;
    const char* taken;  // an entry already there, or nullptr
    const char* expected;
  };
  const Case cases[] = {
      {0, nullptr, "snippets.json.corrupt-0"},
      {-5, nullptr, "snippets.json.corrupt-0"},  // a clock set before 1970
      {1700000000, "snippets.json.corrupt-1700000000", "snippets.json.corrupt-1700000000-2"},
  };
  for (const auto& c : cases) {
    // Each row needs its own folder: the first two both expect corrupt-0, and in a shared one the
    // second would get corrupt-0-2.
    TempFolder folder;
    clock.set_wall_seconds(c.wall_seconds);
    const fs::path file = folder.path() / "snippets.json";
    write_bytes(file, "x");
    // A taken name is a folder here: it is neither replaced nor entered.
    if (c.taken) fs::create_directory(folder.path() / c.taken);
    auto moved = quarantine_file(file, clock);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->filename(), c.expected);
  }
}

TEST_F(QuarantineTest, AFileThatAppearsUnderTheChosenNameIsNeverReplaced) {
  const fs::path file = dir() / "config.json";
  write_bytes(file, "broken");
  const fs::path first = dir() / "config.json.corrupt-1741338302";
  // Another process creates the first candidate between the check and the move: the
  // move is refused with EEXIST and the next name is taken.
  FileCalls calls = system_file_calls();
  // The rival file is created once only, so the second candidate goes through to the real move.
  // Without the flag it would be rewritten on each try.
  bool raced = false;
  calls.rename_noreplace = [&](const char* from, const char* to) {
    if (!raced) {
      raced = true;
      write_bytes(first, "someone else's");
    }
    return system_file_calls().rename_noreplace(from, to);
  };
  ScopedFileCalls scoped(calls);
  auto moved = quarantine_file(file, clock);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "config.json.corrupt-1741338302-2");
  EXPECT_EQ(read_bytes(first), "someone else's");
  EXPECT_EQ(read_bytes(*moved), "broken");
}

TEST_F(QuarantineTest, FailuresLeaveTheFileAndNameIt) {
  const fs::path file = dir() / "config.json";
  write_bytes(file, "broken");
  FileCalls calls = system_file_calls();
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  {
    // The override covers only the refused move; the missing-file case below runs after this
    // scope, against the real calls, and gets a genuine ENOENT.
    ScopedFileCalls scoped(calls);
    auto moved = quarantine_file(file, clock);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), file.string() + ": Permission denied (os error 13)");
  }
  EXPECT_EQ(read_bytes(file), "broken");

  auto missing = quarantine_file(dir() / "absent.json", clock);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir() / "absent.json").string() + ": No such file or directory (os error 2)");
}

TEST_F(QuarantineTest, GivesUpAfterTenThousandTakenNames) {
  const fs::path file = dir() / "config.json";
  write_bytes(file, "broken");
  // No candidate exists on disk, so every name reaches the replaced call and the count equals the
  // limit on names. The error is the last refusal, EEXIST.
  int tries = 0;
  FileCalls calls = system_file_calls();
  calls.rename_noreplace = [&](const char*, const char*) {
    ++tries;
    errno = EEXIST;
    return -1;
  };
  ScopedFileCalls scoped(calls);
  auto moved = quarantine_file(file, clock);
  ASSERT_FALSE(moved);
  EXPECT_EQ(tries, kQuarantineNames);
  EXPECT_EQ(moved.error(), file.string() + ": File exists (os error 17)");
}

TEST_F(QuarantineTest, FileSystemsWithoutNoReplaceFallBackToACheckedRename) {
  const fs::path file = dir() / "config.json";
  write_bytes(file, "broken");
  write_bytes(dir() / "config.json.corrupt-1741338302", "taken");
  FileCalls calls = system_file_calls();
  // EINVAL stands for a file system that cannot do the no-replace move, not for a taken name, so
  // it must lead to another way of moving rather than to the next suffix. A plain rename would
  // silently replace the "taken" file, hence the check for an existing entry first.
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  ScopedFileCalls scoped(calls);
  auto moved = quarantine_file(file, clock);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "config.json.corrupt-1741338302-2");
  EXPECT_EQ(read_bytes(dir() / "config.json.corrupt-1741338302"), "taken");
}

}  // namespace
}  // namespace vellumo::store::testing
