/*
 * Checks what happens to a pack's file and records when the pack is retired or renamed, using real
 * files in a temporary folder. One fixture serves both kinds of move and collects log lines, so a
 * test can tell a silent refusal from a reported failure. Errors and races are provoked by
 * overriding the rename call for the rest of a test. Throughout, an existing file is never
 * replaced, and the path in the registry changes only if the file has moved. The last test covers
 * the in-memory records, which are renamed by a separate call.
 */
#include "packs/pack_lifecycle.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "packs/file_naming.hpp"
#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::entries;
using testing::pack_entry;
using testing::prompt;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;
namespace fs = std::filesystem;

// Uses the temporary folder itself as the packs folder and records each log line as "target|text",
// the form the expectations below are written in.
class PackFileMoves : public ::testing::Test {
 protected:
  PackFileMoves() {
    // The sink captures this, so it must not stay installed beyond the fixture; set_sink returns
    // the sink it replaced, which is kept to be put back.
    previous_ = platform::log::set_sink([this](platform::log::Level, std::string_view target, std::string_view text) {
      logs.push_back(std::string(target) + "|" + std::string(text));
    });
  }
  // The destructor body runs before the members are destroyed, so the old sink is back before logs
  // goes away.
  ~PackFileMoves() override { platform::log::set_sink(std::move(previous_)); }

  fs::path packs() const { return root.path(); }
  // Only a path: nothing here creates the folder, which lets a test check that a skipped file
  // doesn't bring it into being.
  fs::path deleted() const { return root.path() / "deleted"; }

  TempFolder root;
  std::vector<std::string> logs;

 private:
  platform::log::Sink previous_;
};

using RetirePackFile = PackFileMoves;

TEST_F(RetirePackFile, MovesTheFileIntoDeletedUnderAFreeNameFromItsStem) {
  write_bytes(packs() / "work.json", "work");
  // Takes the plain name in advance, so the file retired below has to become work-2.json.
  write_bytes(deleted() / "work.json", "retired before");
  write_bytes(packs() / "notes.txt", "notes");
  write_bytes(packs() / ".json", "dot");

  EXPECT_EQ(retire_pack_file(packs(), "work.json"), deleted() / "work-2.json");
  // An absolute path is accepted like a relative one, and the retired file ends in .json whatever
  // its extension was: notes.txt becomes notes.json.
  EXPECT_EQ(retire_pack_file(packs(), (packs() / "notes.txt").string()), deleted() / "notes.json");
  EXPECT_EQ(retire_pack_file(packs(), ".json"), deleted() / ".json.json");  // a leading dot starts no extension
  EXPECT_EQ(read_bytes(deleted() / "work.json"), "retired before");
  EXPECT_EQ(read_bytes(deleted() / "work-2.json"), "work");
  EXPECT_EQ(entries(packs()), std::vector<std::string>{"deleted"});
  EXPECT_TRUE(logs.empty());
}

TEST_F(RetirePackFile, SkipsWhatIsNotARegularFileSilently) {
  fs::create_directories(packs() / "folder.json");
  EXPECT_EQ(retire_pack_file(packs(), "folder.json"), std::nullopt);
  EXPECT_EQ(retire_pack_file(packs(), "missing.json"), std::nullopt);
  EXPECT_EQ(retire_pack_file(packs(), ""), std::nullopt);
  // Nothing was moved, so the folder for retired files must not have been created either.
  EXPECT_FALSE(fs::exists(deleted()));
  EXPECT_TRUE(logs.empty());
}

TEST_F(RetirePackFile, AFailureIsLoggedAndTheFileStays) {
  write_bytes(packs() / "work.json", "work");
  // With a plain file at this path nothing can be placed below it, so retiring has to fail.
  write_bytes(deleted(), "a file where the folder would go");
  EXPECT_EQ(retire_pack_file(packs(), "work.json"), std::nullopt);
  ASSERT_EQ(logs.size(), 1u);
  // Only the start is compared; the reason after the colon is left open here, whereas the second
  // failure below is checked in full.
  EXPECT_TRUE(logs[0].starts_with("vellumo_lib::packs|couldn't retire " + (packs() / "work.json").string() + ": "))
      << logs[0];
  EXPECT_EQ(read_bytes(packs() / "work.json"), "work");

  // Clears the first obstacle, so that the next failure comes from the rename itself.
  fs::remove(deleted());
  store::FileCalls calls = store::system_file_calls();
  // Fails the way a system call does, with errno set and -1 returned, because the logged reason is
  // built from errno.
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  store::ScopedFileCalls scoped(calls);
  EXPECT_EQ(retire_pack_file(packs(), "work.json"), std::nullopt);
  EXPECT_EQ(logs.back(), "vellumo_lib::packs|couldn't retire " + (packs() / "work.json").string() +
                             ": Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_bytes(packs() / "work.json"), "work");
}

TEST_F(RetirePackFile, ANameTakenAtTheLastMomentIsNeverReplaced) {
  write_bytes(packs() / "work.json", "work");
  store::FileCalls calls = store::system_file_calls();
  const fs::path contested = deleted() / "work.json";
  // Puts a file at the target just before the real rename runs, after any earlier look for a free
  // name. The real call then refuses to replace it, and the next attempt, at work-2.json, no
  // longer meets the condition and goes through.
  calls.rename_noreplace = [contested](const char* from, const char* to) {
    if (fs::path(to) == contested && !fs::exists(contested)) write_bytes(contested, "someone else's");
    return store::system_file_calls().rename_noreplace(from, to);
  };
  store::ScopedFileCalls scoped(calls);
  EXPECT_EQ(retire_pack_file(packs(), "work.json"), deleted() / "work-2.json");
  EXPECT_EQ(read_bytes(contested), "someone else's");
  EXPECT_EQ(read_bytes(deleted() / "work-2.json"), "work");
}

using MovePackFileForRename = PackFileMoves;

TEST_F(MovePackFileForRename, AFileNamedForTheOldNameTakesTheNewOne) {
  write_bytes(packs() / "work-3.json", "w3");
  // The entry already carries the new name when the file is moved: the entry is looked up by
  // "Home", while the file is judged by the old name "Work". The stem work followed by a hyphen
  // and digits counts as made for that name.
  std::vector<store::PackMeta> registry{pack_entry("Home", "work-3.json")};
  auto move = move_pack_file_for_rename(registry, packs(), "Work", "Home");
  ASSERT_TRUE(move);
  // The result holds full paths, while the registry keeps the path relative to the packs folder.
  EXPECT_EQ(*move, (PackFileMove{packs() / "work-3.json", packs() / "home.json"}));
  EXPECT_EQ(registry[0].path, "home.json");
  EXPECT_EQ(read_bytes(packs() / "home.json"), "w3");

  // The next rename finds home.json taken by another file and moves to home-2.json.
  write_bytes(packs() / "work.json", "w");
  registry = {pack_entry("Home", "work.json")};
  move = move_pack_file_for_rename(registry, packs(), "Work", "Home");
  ASSERT_TRUE(move);
  EXPECT_EQ(move->to, packs() / "home-2.json");
  EXPECT_EQ(read_bytes(packs() / "home.json"), "w3");
}

TEST_F(MovePackFileForRename, OtherFilesKeepTheirNames) {
  write_bytes(packs() / "work.json", "w");
  write_bytes(packs() / "work-old.json", "old");
  write_bytes(packs() / "sub" / "work.json", "sub");
  write_bytes(packs() / "work.JSON", "upper");
  write_bytes(packs() / "work-.json", "dash");
  struct Case {
    std::string_view label, from, to, path;
  };
  // Kept in a named string because Case holds only views; the text of a temporary would be gone
  // before the loop reads it.
  const std::string absolute = (packs() / "work.json").string();
  // A file moves only if it lies directly in the packs folder, is registered by its bare name and
  // reads as the old stem, optionally with a hyphen and digits, plus .json. In the first row
  // "Work" and "work" share the stem work, so there is no other name to move to.
  const Case cases[] = {
      {"same stems", "Work", "work", "work.json"},
      {"not made for the old name", "Work", "Home", "work-old.json"},
      {"no digits after the hyphen", "Work", "Home", "work-.json"},
      {"in a sub-folder", "Work", "Home", "sub/work.json"},
      {"absolute", "Work", "Home", absolute},
      {"another extension", "Work", "Home", "work.JSON"},
      {"missing file", "Work", "Home", "work-9.json"},
      {"no file", "Work", "Home", ""},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh registry, so a path changed by one row can't hide in the next.
    std::vector<store::PackMeta> registry{pack_entry(std::string(c.to), std::string(c.path))};
    EXPECT_EQ(move_pack_file_for_rename(registry, packs(), c.from, c.to), std::nullopt) << c.label;
    EXPECT_EQ(registry[0].path, c.path) << c.label;
  }
  // No entry is called "Home", so nothing moves although work.json exists and fits the old name.
  std::vector<store::PackMeta> unnamed{pack_entry("Other", "work.json")};
  EXPECT_EQ(move_pack_file_for_rename(unnamed, packs(), "Work", "Home"), std::nullopt);
  EXPECT_FALSE(fs::exists(packs() / "home.json"));
  EXPECT_TRUE(logs.empty());
}

TEST_F(MovePackFileForRename, AFileOfALongNameCutToFitStillCountsAsItsOwn) {
  const std::string from(300, 'a');
  // The long stem is cut to fit a file name, and building the name with the same functions keeps
  // the exact limit out of the test. The cut stem must still be recognised as belonging to the
  // 300-letter name, or the file would keep its old name for good.
  const std::string name = json_candidate_name(pack_file_stem(from), 2);
  write_bytes(packs() / name, "long");
  std::vector<store::PackMeta> registry{pack_entry("Short", name)};
  auto move = move_pack_file_for_rename(registry, packs(), from, "Short");
  ASSERT_TRUE(move);
  EXPECT_EQ(registry[0].path, "short.json");
}

TEST_F(MovePackFileForRename, AFailedMoveIsLoggedAndThePathKept) {
  write_bytes(packs() / "work.json", "w");
  store::FileCalls calls = store::system_file_calls();
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  store::ScopedFileCalls scoped(calls);
  std::vector<store::PackMeta> registry{pack_entry("Home", "work.json")};
  EXPECT_EQ(move_pack_file_for_rename(registry, packs(), "Work", "Home"), std::nullopt);
  // The registry must go on pointing at the file that is still there.
  EXPECT_EQ(registry[0].path, "work.json");
  // The message names the pack by its new name but the file by its old path.
  EXPECT_EQ(logs, std::vector<std::string>{"vellumo_lib::packs|couldn't rename " + (packs() / "work.json").string() +
                                           " for pack \"Home\": Permission denied (os error 13)"});
}

TEST_F(MovePackFileForRename, MovingBackNeverReplacesWhatTookTheOldName) {
  write_bytes(packs() / "work.json", "w");
  std::vector<store::PackMeta> registry{pack_entry("Home", "work.json")};
  auto move = move_pack_file_for_rename(registry, packs(), "Work", "Home");
  ASSERT_TRUE(move);
  EXPECT_TRUE(move_pack_file_back(*move));
  EXPECT_EQ(read_bytes(packs() / "work.json"), "w");
  EXPECT_FALSE(fs::exists(packs() / "home.json"));

  // Moving back is given only the move, not the registry, so the entry still says home.json and
  // has to be set up again.
  registry = {pack_entry("Home", "work.json")};
  move = move_pack_file_for_rename(registry, packs(), "Work", "Home");
  ASSERT_TRUE(move);
  // Another file takes the old name while the pack's file is away; moving back must then fail and
  // leave both files as they are.
  write_bytes(packs() / "work.json", "new owner");
  auto back = move_pack_file_back(*move);
  // Unlike the move itself, which logs and returns nullopt, moving back hands the reason to its
  // caller.
  ASSERT_FALSE(back);
  EXPECT_EQ(back.error(), "File exists (os error 17)");
  EXPECT_EQ(read_bytes(packs() / "work.json"), "new owner");
  EXPECT_EQ(read_bytes(packs() / "home.json"), "w");
}

TEST(RenamePackRecords, RenamesEveryExactMatchAndAppendsWhenNoEntryHadIt) {
  // Two entries share the exact name and both are renamed with their other fields kept, while
  // "work" in lower case is a different pack and stays.
  std::vector<store::PackMeta> registry{pack_entry("Work", "work.json", true), pack_entry("work"),
                                        pack_entry("Work", "dup.json")};
  store::Library library{prompt("1", "a", "x", "Work"), prompt("2", "b", "y", "work"), prompt("3", "c", "z", "Work")};
  rename_pack_records(registry, library, "Work", "Home");
  EXPECT_EQ(registry, (std::vector<store::PackMeta>{pack_entry("Home", "work.json", true), pack_entry("work"),
                                                    pack_entry("Home", "dup.json")}));
  EXPECT_EQ(library[0].pack, "Home");
  EXPECT_EQ(library[1].pack, "work");
  EXPECT_EQ(library[2].pack, "Home");

  // No entry is called "Ideas", so one for the new name is appended, without a path.
  rename_pack_records(registry, library, "Ideas", "Thoughts");
  EXPECT_EQ(registry.back(), pack_entry("Thoughts"));
}

}  // namespace
}  // namespace vellumo::packs
