/*
 * Runs load_config, save_config and read_raw_hotkey on files planted in the fixture's data folder,
 * then compares the returned record, the bytes left on disk, the queued notices and the events. A
 * load ends in one of three ways here: a parseable file gives a record, an unreadable one gives an
 * error and stays put, and an unparseable one is moved aside and replaced by defaults. Rename and
 * write failures are injected through a ScopedFileCalls object and last until its scope ends.
 * take_notices empties the queue, so a test that loads twice drains it in between to tell the
 * loads apart.
 */
#include "store/config_store.hpp"

#include <cerrno>

#include "store/file_calls.hpp"
#include "store/notices.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

// The error is compared as a whole string, so a change of wording in the store has to be repeated
// here.
constexpr std::string_view kLocked =
    "settings can't be saved this launch, because config.json couldn't be prepared at startup. Restart Vellumo "
    "to try again.";

class ConfigStoreTest : public StoreTest {
 protected:
  fs::path file() const { return dir() / "config.json"; }
  // The suffix is a fixed number, so these tests hold only while the fixture makes the store pick
  // the same one on each run.
  std::string quarantined() const { return (dir() / "config.json.corrupt-1741338302").string(); }
  std::string recovered_message(std::string_view error) const {
    return "Your settings couldn't be read (" + std::string(error) + "). The file was moved to " + quarantined() +
           " and defaults apply \u2014 hotkey, pack locks and pack file paths are in that file.";
  }
};

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsAndWritesNothing) {
  auto config = load_config(app);
  ASSERT_TRUE(config);
  EXPECT_EQ(*config, default_config());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(read_raw_hotkey(app), "ctrl+shift+v");
  EXPECT_TRUE(events.empty());
}

TEST_F(ConfigStoreTest, SaveThenLoad) {
  Config c;
  c.hotkey = "f9";
  c.packs = {{"Work", true, "work.json", "red"}};
  ASSERT_TRUE(save_config(app, c));
  // The bytes are checked besides the reloaded record, because a round trip alone would also pass
  // if writer and reader shared a mistake.
  EXPECT_EQ(read_bytes(file()), config_file_form(c));
  EXPECT_EQ(load_config(app), c);
}

TEST_F(ConfigStoreTest, UnreadableFilesAreReportedAndLeftAlone) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*make)(const fs::path&);
    const char* reason;
  };
  // In the second row 0xC3 opens a two-byte sequence, but a quote follows instead of a
  // continuation byte. The third row holds two of the mark's three bytes, so it does not count as
  // a mark and fails as UTF-8.
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory (os error 21)"},
      {"invalid UTF-8", [](const fs::path& p) { write_bytes(p, "{\"hotkey\": \"\xC3\"}"); },
       "stream did not contain valid UTF-8"},
      {"a cut byte-order mark", [](const fs::path& p) { write_bytes(p, "\xEF\xBB"); },
       "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a folder under this name, which write_bytes could not overwrite with a
    // file.
    fs::remove_all(file());
    c.make(file());
    auto config = load_config(app);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), file().string() + ": " + c.reason);
    // Listing the whole folder shows that neither a quarantined copy nor a temporary file was
    // made.
    EXPECT_EQ(entries(dir()), std::vector<std::string>{"config.json"});
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(ConfigStoreTest, ByteOrderMarkIsSkippedByTheLoadButNotByTheRawHotkey) {
  write_bytes(file(), "\xEF\xBB\xBF{\"hotkey\": \"f9\"}");
  auto config = load_config(app);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->hotkey, "f9");
  // The same bytes that just loaded as f9 give the default here, so the two readers can disagree
  // about one file.
  EXPECT_EQ(read_raw_hotkey(app), "ctrl+shift+v");
}

TEST_F(ConfigStoreTest, ReadRawHotkeyTable) {
  struct Case {
    const char* text;
    const char* hotkey;
  };
  // Only a string under the exact key "hotkey" is returned, and it comes back verbatim: the second
  // row keeps its spaces and is not checked for being a real hotkey. Cut JSON, other JSON types, a
  // capitalised key and invalid UTF-8 all fall back to the default.
  const Case cases[] = {
      {R"({"hotkey": "f9"})", "f9"},
      {R"({"hotkey": "  Not A Hotkey "})", "  Not A Hotkey "},
      {R"({"hotkey": "f9")", "ctrl+shift+v"},
      {"{}", "ctrl+shift+v"},
      {"null", "ctrl+shift+v"},
      {"[]", "ctrl+shift+v"},
      {R"({"hotkey": 5})", "ctrl+shift+v"},
      {R"({"Hotkey": "f9"})", "ctrl+shift+v"},
      {"\xFF", "ctrl+shift+v"},
  };
  for (const auto& c : cases) {
    write_bytes(file(), c.text);
    EXPECT_EQ(read_raw_hotkey(app), c.hotkey) << c.text;
  }
}

TEST_F(ConfigStoreTest, HotkeyOnlyFileLoadsWithoutWriting) {
  write_bytes(file(), R"({"hotkey": "f9"})");
  auto config = load_config(app);
  ASSERT_TRUE(config);
  Config expected;
  expected.hotkey = "f9";
  EXPECT_EQ(*config, expected);
  // Defaults for the absent fields are filled in memory only; they are no reason to rewrite the
  // file.
  EXPECT_EQ(read_bytes(file()), R"({"hotkey": "f9"})");
  EXPECT_EQ(read_raw_hotkey(app), "f9");
}

TEST_F(ConfigStoreTest, UnparseableFileIsQuarantinedAnnouncedAndReplacedByDefaults) {
  write_bytes(file(), R"({"hotkey": "f9")");
  auto config = load_config(app);
  ASSERT_TRUE(config);
  EXPECT_EQ(*config, default_config());
  EXPECT_EQ(read_bytes(file()), config_file_form(default_config()));
  EXPECT_EQ(read_bytes(quarantined()), R"({"hotkey": "f9")");

  // The planted text lacks its closing brace and is 15 characters long: 1 for the opening brace, 8
  // for the quoted key, 2 for the colon and space, 4 for the quoted value. Input therefore ends at
  // column 15.
  const std::string message = recovered_message("EOF while parsing an object at line 1 column 15");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "notice");
  EXPECT_EQ(events[0].payload, notice_json({"config-recovered", message}));
  EXPECT_EQ(take_notices(app), (std::vector<state::Notice>{{"config-recovered", message}}));

  // The log line names the kind and the quarantine, but not the reader's error.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].target, "vellumo_lib::store");
  EXPECT_EQ(logs[0].text, "config-recovered: Your settings couldn't be read. The file was moved to " + quarantined() +
                              " and defaults apply \u2014 hotkey, pack locks and pack file paths are in that file.");
}

TEST_F(ConfigStoreTest, NullIsRecoveredButAnArrayIsARecord) {
  write_bytes(file(), "null");
  ASSERT_TRUE(load_config(app));
  EXPECT_EQ(take_notices(app).size(), 1u);
  // This overwrites the defaults written by the first load. An empty array is accepted as a record
  // with all its fields absent, so it yields defaults without a quarantine or a rewrite.
  write_bytes(file(), "[]");
  EXPECT_EQ(load_config(app), default_config());
  EXPECT_TRUE(take_notices(app).empty());
  EXPECT_EQ(read_bytes(file()), "[]");
}

TEST_F(ConfigStoreTest, QuarantineThatFailsLeavesTheFileWithoutNotice) {
  write_bytes(file(), "{");
  // Starting from the system calls keeps everything but the quarantine rename real. The
  // replacement sets errno as a real call would, because the reported text is derived from it.
  FileCalls calls = system_file_calls();
  calls.rename_noreplace = [](const char*, const char*) {
    errno = EROFS;
    return -1;
  };
  ScopedFileCalls scoped(calls);
  auto config = load_config(app);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), file().string() + ": Read-only file system (os error 30)");
  EXPECT_EQ(read_bytes(file()), "{");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(take_notices(app).empty());
}

TEST_F(ConfigStoreTest, DefaultsThatCannotBeWrittenGiveTheWriteErrorAndKeepTheNotice) {
  write_bytes(file(), "{");
  {
    // The quarantine rename still succeeds under these failing calls; only the write of the
    // defaults is hit. That is why config.json is gone afterwards while the notice about the move
    // stays queued.
    ScopedFileCalls scoped(failing_writes(EIO));
    auto config = load_config(app);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), file().string() + ": Input/output error (os error 5)");
  }
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::exists(quarantined()));
  EXPECT_EQ(take_notices(app).size(), 1u);
  EXPECT_FALSE(has_temporary_file(dir()));
  // The next load finds no file: defaults, no notice.
  EXPECT_EQ(load_config(app), default_config());
  EXPECT_TRUE(take_notices(app).empty());
}

TEST_F(ConfigStoreTest, RegistryPathsAreRelinkedAndWrittenBackOnce) {
  const std::string inside = (packs_dir(app) / "work.json").string();
  write_bytes(file(), R"({"packs": [{"name": "Work", "path": ")" + inside +
                          R"("}, {"name": "Out", "path": "/elsewhere/out.json"}, {"name": "None"}]})");
  auto config = load_config(app);
  ASSERT_TRUE(config);
  // A path inside the packs folder shrinks to its file name, one outside is kept whole, and a
  // missing one becomes empty. Since the first entry changed, the load also writes the record
  // back.
  EXPECT_EQ(config->packs[0].path, "work.json");
  EXPECT_EQ(config->packs[1].path, "/elsewhere/out.json");
  EXPECT_EQ(config->packs[2].path, "");
  EXPECT_EQ(read_bytes(file()), config_file_form(*config));

  // A second load changes nothing and writes nothing (the marker line end stays).
  write_bytes(file(), config_file_form(*config) + "\n");
  EXPECT_EQ(load_config(app), config);
  EXPECT_EQ(read_bytes(file()), config_file_form(*config) + "\n");
}

// The file parses, yet the load as a whole fails when the relinked record cannot be written. The
// old absolute path stays on disk, so a later load can relink it again.
TEST_F(ConfigStoreTest, RelinkWhoseWriteFailsGivesTheWriteError) {
  const std::string text = R"({"packs": [{"name": "Work", "path": ")" + (packs_dir(app) / "w.json").string() + R"("}]})";
  write_bytes(file(), text);
  ScopedFileCalls scoped(failing_writes(ENOSPC));
  auto config = load_config(app);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), file().string() + ": No space left on device (os error 28)");
  EXPECT_EQ(read_bytes(file()), text);
  EXPECT_FALSE(has_temporary_file(dir()));
}

// With the lock set, save_config is an error but load_config still succeeds and merely skips its
// write. This differs from a failed write, which turns the load itself into an error.
TEST_F(ConfigStoreTest, LockedLaunch) {
  state.config_locked = true;
  Config c;
  c.hotkey = "f9";
  auto saved = save_config(app, c);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kLocked);
  EXPECT_FALSE(fs::exists(file()));

  // A relinked record is returned but not written.
  const std::string text = R"({"packs": [{"name": "Work", "path": ")" + (packs_dir(app) / "w.json").string() + R"("}]})";
  write_bytes(file(), text);
  auto relinked = load_config(app);
  ASSERT_TRUE(relinked);
  EXPECT_EQ(relinked->packs[0].path, "w.json");
  EXPECT_EQ(read_bytes(file()), text);

  // An unparseable file is moved aside and announced; the defaults are not written,
  // so the next load gives them again without a notice.
  write_bytes(file(), "{");
  EXPECT_EQ(load_config(app), default_config());
  EXPECT_EQ(take_notices(app).size(), 1u);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(load_config(app), default_config());
  EXPECT_TRUE(take_notices(app).empty());
}

}  // namespace
}  // namespace vellumo::store::testing
