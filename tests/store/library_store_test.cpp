/*
 * Runs load_library and save_library on snippets.json in the fixture's data folder and checks
 * records, bytes, notices and library_revision together; upsert_snippet is tested on a list in
 * memory. A missing file gives the seed library, while an unparseable one is moved aside and
 * replaced by a saved empty library. The revision rises by one with a successful save, including
 * the one a recovering load makes, and stays put on ordinary loads and on failed or refused saves.
 */
#include "store/library_store.hpp"

#include <cerrno>

#include "store/file_calls.hpp"
#include "store/notices.hpp"
#include "store/seed_library.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

constexpr std::string_view kLocked =
    "the library is still in the old data folder, so nothing is saved this launch. Restart Vellumo to try the "
    "move again, or copy the old folder's contents over by hand.";

// The default title and text match the "t" and "x" in the planted JSON, so a loaded record can be
// compared with make(id) once its pack is set.
Snippet make(std::string id, std::string title = "t", std::string text = "x") {
  Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = std::move(text);
  return s;
}

class LibraryStoreTest : public StoreTest {
 protected:
  fs::path file() const { return dir() / "snippets.json"; }
  std::string quarantined() const { return (dir() / "snippets.json.corrupt-1741338302").string(); }
};

TEST_F(LibraryStoreTest, MissingFileGivesTheSeedLibraryEveryTimeWithoutWriting) {
  // The second round shows that the first one neither saved the seed nor changed what a missing
  // file means.
  for (int i = 0; i < 2; ++i) {
    auto library = load_library(app);
    ASSERT_TRUE(library);
    EXPECT_EQ(*library, seed_library());
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(library_revision(app), 0u);
}

TEST_F(LibraryStoreTest, SaveMovesTheRevisionAndLoadNormalises) {
  ASSERT_TRUE(save_library(app, {make("starter-x"), make("mine")}));
  EXPECT_EQ(library_revision(app), 1u);
  // An older library's category becomes the tag on load.
  write_bytes(file(), R"([{"id": "starter-x", "title": "t", "text": "x", "category": "Work"}, ["mine", "t", "x"]])");
  auto library = load_library(app);
  ASSERT_TRUE(library);
  ASSERT_EQ(library->size(), 2u);
  // The category is lowercased on its way to becoming a tag: "Work" gives "work".
  EXPECT_EQ((*library)[0].tags, std::vector<std::string>{"work"});
  // Neither record names a pack, so the load fills one in: the id starter-x ends up in "Starter"
  // and mine in "My prompts".
  EXPECT_EQ((*library)[0].pack, "Starter");
  EXPECT_EQ((*library)[1].pack, "My prompts");
  // Normalising happens in memory and is not a save, so the revision is still 1.
  EXPECT_EQ(library_revision(app), 1u);

  ASSERT_TRUE(save_library(app, {}));
  EXPECT_EQ(read_bytes(file()), "[]");
  // A saved empty library is a file holding [], which loads as empty. The seed comes back only
  // when the file is missing.
  EXPECT_EQ(load_library(app), Library{});
  EXPECT_EQ(library_revision(app), 2u);
  EXPECT_TRUE(events.empty());
}

TEST_F(LibraryStoreTest, ByteOrderMarkIsSkipped) {
  write_bytes(file(), "\xEF\xBB\xBF[[\"a\", \"t\", \"x\", [], \"P\"]]");
  auto library = load_library(app);
  ASSERT_TRUE(library);
  Snippet expected = make("a");
  expected.pack = "P";
  EXPECT_EQ(*library, Library{expected});
}

TEST_F(LibraryStoreTest, UnreadableFilesAreReportedAndLeftAlone) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    const char* reason;
  };
  // The bytes ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow. As with
  // the other rows, content that is not valid UTF-8 is an error and not a reason for a quarantine.
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory (os error 21)"},
      {"only EF BB", [](const fs::path& p) { write_bytes(p, "\xEF\xBB"); }, "stream did not contain valid UTF-8"},
      {"a surrogate in UTF-8", [](const fs::path& p) { write_bytes(p, "[\"\xED\xA0\x80\"]"); },
       "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file());
    c.make(file());
    auto library = load_library(app);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error(), file().string() + ": " + c.reason);
    EXPECT_EQ(entries(dir()), std::vector<std::string>{"snippets.json"});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(library_revision(app), 0u);
  }
}

TEST_F(LibraryStoreTest, UnparseableContentIsQuarantinedAnnouncedAndReplacedByAnEmptyLibrary) {
  struct Case {
    const char* content;
    const char* error;
    const char* lost;  // what the notice says could not be read
  };
  // The last text is short of a title, which is known only at the record's closing brace,
  // character 25. The notice's final sentence varies with the damage: nothing for an empty file,
  // the rest of the file for a wrong outermost type, a count for bad records.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0", ""},
      {"{}", "invalid type: map, expected a sequence at line 1 column 2",
       " What the moved file holds from the point above on couldn't be read."},
      {R"([{"id": "a", "text": "x"}])", "missing field `title` at line 1 column 25",
       " 1 record in it couldn't be read as a prompt."},
  };
  // The count runs on across the cases, 1, 2, 3, because the revision belongs to the shared state
  // and not to the handle or the folder.
  std::uint64_t revision = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempFolder other_root;
    // Each case gets its own root, so the fixed quarantine name is free again. The handle needs
    // its own emitter to deliver its events to the fixture's list.
    state::AppHandle other(state, other_root.path(), clock, {},
                         [this](std::string_view n, std::string_view p) { events.push_back({std::string(n), std::string(p)}); });
    const fs::path folder = data_dir(other);
    write_bytes(folder / "snippets.json", c.content);
    events.clear();

    auto library = load_library(other);
    ASSERT_TRUE(library) << library.error();
    EXPECT_TRUE(library->empty());
    EXPECT_EQ(read_bytes(folder / "snippets.json"), "[]");
    EXPECT_EQ(read_bytes(folder / "snippets.json.corrupt-1741338302"), c.content);
    EXPECT_EQ(library_revision(other), ++revision);

    const std::string quarantine = (folder / "snippets.json.corrupt-1741338302").string();
    const state::Notice notice{"library-recovered", "Your prompt library couldn't be read (" + std::string(c.error) +
                                                 "). The file was moved to " + quarantine +
                                                 ". No prompt could be read from it or from your pack files, so "
                                                 "the library starts empty." + c.lost};
    EXPECT_EQ(events, (std::vector<Event>{{"notice", notice_json(notice)}}));
    // Besides checking the text, this empties the queue in the shared state for the next case.
    EXPECT_EQ(take_notices(other), std::vector<state::Notice>{notice});
  }
}

TEST_F(LibraryStoreTest, QuarantineThatFailsLeavesTheFileWithoutNotice) {
  write_bytes(file(), "[");
  FileCalls calls = system_file_calls();
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EBUSY;
    return -1;
  };
  ScopedFileCalls scoped(calls);
  auto library = load_library(app);
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error(), file().string() + ": Device or resource busy (os error 16)");
  EXPECT_EQ(read_bytes(file()), "[");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(library_revision(app), 0u);
}

TEST_F(LibraryStoreTest, EmptyLibraryThatCannotBeSavedGivesTheSaveErrorAndKeepsTheNotice) {
  write_bytes(file(), "[");
  {
    // Moving the file aside still works here; saving the empty library is what fails.
    ScopedFileCalls scoped(failing_writes(EIO));
    auto library = load_library(app);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error(), file().string() + ": Input/output error (os error 5)");
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::exists(quarantined()));
  EXPECT_FALSE(has_temporary_file(dir()));
  EXPECT_EQ(take_notices(app).size(), 1u);
  EXPECT_EQ(library_revision(app), 0u);
  // With the damaged file moved and no replacement written, the next load sees a missing file and
  // gives the seed, not an empty library.
  EXPECT_EQ(load_library(app), seed_library());
}

TEST_F(LibraryStoreTest, FailedWriteKeepsTheFileAndTheRevision) {
  ASSERT_TRUE(save_library(app, {make("a")}));
  const std::string before = read_bytes(file());
  // The failure is set up after the first save, which has to succeed to provide the bytes and the
  // revision that must survive.
  ScopedFileCalls scoped(failing_writes(ENOSPC));
  auto saved = save_library(app, {make("b")});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), file().string() + ": No space left on device (os error 28)");
  EXPECT_EQ(read_bytes(file()), before);
  EXPECT_EQ(library_revision(app), 1u);
  EXPECT_FALSE(has_temporary_file(dir()));
}

TEST_F(LibraryStoreTest, LockedLaunch) {
  ASSERT_TRUE(save_library(app, {make("a")}));
  const std::string before = read_bytes(file());
  state.library_locked = true;
  auto saved = save_library(app, {make("b")});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kLocked);
  EXPECT_EQ(read_bytes(file()), before);
  EXPECT_EQ(library_revision(app), 1u);

  // An unparseable file is still moved aside and announced, then the save is refused.
  write_bytes(file(), "not json");
  // Recovery ends in a save of the empty library, so the lock's error becomes the load's error.
  // The settings differ: a locked load of an unparseable config.json still returns defaults.
  auto loaded = load_library(app);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), kLocked);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(read_bytes(quarantined()), "not json");
  EXPECT_EQ(take_notices(app).size(), 1u);
}

// The id decides the match and only the first match is replaced, in its place: with a, b, a the
// later a keeps its title "dup". An id not in the list, such as c, goes to the end.
TEST(LibraryEdits, UpsertReplacesInPlaceOrAppends) {
  Library library{make("a"), make("b"), make("a", "dup")};
  upsert_snippet(library, make("a", "new"));
  EXPECT_EQ(library, (Library{make("a", "new"), make("b"), make("a", "dup")}));
  upsert_snippet(library, make("c"));
  EXPECT_EQ(library, (Library{make("a", "new"), make("b"), make("a", "dup"), make("c")}));
}

}  // namespace
}  // namespace vellumo::store::testing
