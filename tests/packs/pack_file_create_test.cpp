/*
 * Checks how a pack gets its JSON file, on a real data folder, through two entry points:
 * create_pack_file finds or makes the file for one pack name and returns its path, and
 * ensure_pack_files walks the registry and the library and fills in the paths still empty. The
 * first leaves the registry to its caller, so tests that go on to sync_pack_files save an entry
 * for the returned path first. Failures are injected by swapping the table of file calls for the
 * life of a ScopedFileCalls. Results are read back from disk, from the config value passed in and
 * from the captured log.
 */
#include "packs/pack_file_create.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "packs/pack_file_format.hpp"
#include "packs/pack_sync.hpp"
#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::entries;
using testing::inode_of;
using testing::pack_entry;
using testing::PacksTest;
using testing::prompt;
using testing::read_bytes;
using testing::refusing_writes_under;
using testing::write_bytes;
namespace fs = std::filesystem;

// One real prompt and one untouched draft. Only the first counts when deciding whether adopting
// the file could lose something, so a library that has "Shared" but not the draft needs no copy.
constexpr std::string_view kForeignWork =
    "{\"name\": \"Work\", \"prompts\": [{\"title\": \"Shared\", \"text\": \"from a colleague\", \"tags\": []},"
    " {\"title\": \"New prompt\", \"text\": \"\"}]}";

using CreatePackFile = PacksTest;

// The whole file is compared byte for byte, which fixes the key order, the two-space indent and
// the absence of a final newline.
TEST_F(CreatePackFile, WritesANewFileWithTheNameAndNoPrompts) {
  auto path = create_pack_file(app, "Work");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, packs() / "work.json");
  EXPECT_EQ(read_bytes(*path), "{\n  \"name\": \"Work\",\n  \"prompts\": []\n}");
  EXPECT_FALSE(fs::exists(data() / "config.json"));                    // the registry is the caller's
  EXPECT_EQ(entries(packs()), std::vector<std::string>{"work.json"});  // no staging file left
}

// Each file is passed over for a different reason. work.json carries the right name inside, but
// the registry gives its path to "Old work"; work-2.json is unregistered, but belongs to "Home".
// The first name left is work-3.json.
TEST_F(CreatePackFile, SkipsRegistryPathsAndFilesOfOtherPacks) {
  write_bytes(packs() / "work.json", R"({"name": "Work"})");
  write_bytes(packs() / "work-2.json", R"({"name": "Home"})");
  save_registry({pack_entry("Old work", "work.json")});
  EXPECT_EQ(create_pack_file(app, "Work"), packs() / "work-3.json");
}

// With no registry to consult, the name inside each file still decides: work.json says "Home" and
// is skipped, work-2.json says "Work" and is adopted.
TEST_F(CreatePackFile, WithoutReadableSettingsNoPathIsTakenButOtherPacksStillAre) {
  fs::create_directories(data() / "config.json");  // cannot be read
  write_bytes(packs() / "work.json", R"({"name": "Home"})");
  write_bytes(packs() / "work-2.json", R"({"name": "Work", "prompts": []})");
  EXPECT_EQ(create_pack_file(app, "Work"), packs() / "work-2.json");
}

TEST_F(CreatePackFile, AdoptsAnUnusedFileOfTheSamePackUntouched) {
  const std::string bytes = "{\"name\":\"Work\",\"prompts\":[]}";
  write_bytes(packs() / "work.json", bytes);
  const auto inode = inode_of(packs() / "work.json");
  EXPECT_EQ(create_pack_file(app, "Work"), packs() / "work.json");
  EXPECT_EQ(read_bytes(packs() / "work.json"), bytes);
  // Equal bytes alone would not show a rewrite that staged the same content and renamed it into
  // place; that would change the inode.
  EXPECT_EQ(inode_of(packs() / "work.json"), inode);
  EXPECT_TRUE(entries(packs() / "deleted").empty());  // nothing to keep: it holds no prompts
}

TEST_F(CreatePackFile, AdoptingAFileWithPromptsTheLibraryLacksKeepsACopyFirst) {
  write_bytes(packs() / "work.json", kForeignWork);
  // The copy must not replace an earlier retired file, so with work.json occupied in the deleted
  // folder it goes to work-2.json there.
  write_bytes(packs() / "deleted" / "work.json", "an older retired file");
  const store::Library library{prompt("1", "Mine", "text", "Work")};

  EXPECT_EQ(create_pack_file(app, "Work", &library), packs() / "work.json");
  EXPECT_EQ(read_bytes(packs() / "work.json"), kForeignWork);
  EXPECT_EQ(read_bytes(packs() / "deleted" / "work.json"), "an older retired file");
  EXPECT_EQ(read_bytes(packs() / "deleted" / "work-2.json"), kForeignWork);

  // The first rewrite from the library loses nothing: the shared prompt is in the copy.
  save_registry({pack_entry("Work", "work.json")});
  save_library(library);
  ASSERT_TRUE(sync_pack_files(app, library));
  EXPECT_EQ(read_pack_name(packs() / "work.json"), "Work");
  EXPECT_EQ(read_bytes(packs() / "work.json").find("from a colleague"), std::string::npos);
  EXPECT_EQ(read_bytes(packs() / "deleted" / "work-2.json"), kForeignWork);
}

TEST_F(CreatePackFile, NoCopyWhenTheLibraryHasEveryPromptOfTheFile) {
  write_bytes(packs() / "work.json", kForeignWork);
  const store::Library library{prompt("1", "Shared", "from a colleague", "Work")};
  EXPECT_EQ(create_pack_file(app, "Work", &library), packs() / "work.json");
  EXPECT_FALSE(fs::exists(packs() / "deleted"));
}

// The regular file named "deleted" keeps the folder from being made, so no copy is possible. The
// empty library lacks "Shared", which makes the copy necessary, and the call fails rather than
// hand out a path whose next rewrite would drop that prompt.
TEST_F(CreatePackFile, AFileWhoseCopyCannotBeKeptIsNotTakenOver) {
  write_bytes(packs() / "work.json", kForeignWork);
  write_bytes(packs() / "deleted", "a file where the folder would go");
  const store::Library library;
  auto path = create_pack_file(app, "Work", &library);
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().starts_with((packs() / "deleted").string() + ": ")) << path.error();
  EXPECT_EQ(read_bytes(packs() / "work.json"), kForeignWork);
}

TEST_F(CreatePackFile, ANameTakenAtTheLastMomentIsNeverReplaced) {
  store::FileCalls calls = store::system_file_calls();
  const fs::path contested = packs() / "work.json";
  // Plants a rival file after the free name was chosen but just before the rename into place. The
  // real call then finds the target taken and refuses, and creation has to move on to the next
  // candidate. The exists check plants it only once.
  calls.rename_noreplace = [contested](const char* from, const char* to) {
    if (fs::path(to) == contested && !fs::exists(contested)) write_bytes(contested, R"({"name": "Intruder"})");
    return store::system_file_calls().rename_noreplace(from, to);
  };
  store::ScopedFileCalls scoped(calls);

  EXPECT_EQ(create_pack_file(app, "Work"), packs() / "work-2.json");
  EXPECT_EQ(read_pack_name(contested), "Intruder");
  EXPECT_EQ(read_pack_name(packs() / "work-2.json"), "Work");
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"work-2.json", "work.json"}));
}

TEST_F(CreatePackFile, AWriteFailureNamesThePath) {
  store::ScopedFileCalls scoped(refusing_writes_under(packs(), EACCES));
  auto path = create_pack_file(app, "Work");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), (packs() / "work.json").string() + ": Permission denied (os error 13)");
  EXPECT_TRUE(entries(packs()).empty());
}

TEST_F(CreatePackFile, AVeryLongNameStillGetsAFileThatCanBeRewritten) {
  const std::string name(300, 'z');
  auto path = create_pack_file(app, name);
  ASSERT_TRUE(path) << path.error();
  // The stem is cut to 246 letters, and 246 + 5 for ".json" gives 251. That stays four bytes below
  // the common 255-byte limit on a file name.
  EXPECT_EQ(path->filename().string().size(), 251u);
  save_registry({pack_entry(name, path->filename().string())});
  const store::Library library{prompt("1", "T", "x", name)};
  ASSERT_TRUE(sync_pack_files(app, library));
  EXPECT_NE(read_bytes(*path).find("\"title\": \"T\""), std::string::npos);
  EXPECT_TRUE(logs.empty()) << logs.front();
}

using EnsurePackFiles = PacksTest;

TEST_F(EnsurePackFiles, RegistersEveryPackWithAFileInOrder) {
  store::PackMeta locked = pack_entry("Locked", "", true);
  locked.color = "amber";
  store::Config config;
  config.packs = {pack_entry("Kept", "gone-by-hand.json"), locked};
  // "Zeta" appears twice but gets one entry, and new packs follow the existing entries in order of
  // first appearance, hence Zeta before Alpha.
  const store::Library library{prompt("1", "a", "x", "Zeta"), prompt("2", "b", "y", "Kept"),
                               prompt("3", "c", "z", "Alpha"), prompt("4", "d", "w", "Zeta")};

  ensure_pack_files(app, config, library);

  const std::vector<store::PackMeta> want{pack_entry("Kept", "gone-by-hand.json"),
                                          [&] {
                                            // Only the path may change: the color and the other
                                            // fields of the entry must survive.
                                            auto e = locked;
                                            e.path = "locked.json";
                                            return e;
                                          }(),
                                          pack_entry("Zeta", "zeta.json"), pack_entry("Alpha", "alpha.json")};
  EXPECT_EQ(config.packs, want);
  EXPECT_EQ(registry_on_disk(), want);
  // An entry with a path is left alone, even when its file is gone.
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"alpha.json", "locked.json", "zeta.json"}));
}

TEST_F(EnsurePackFiles, UntouchedDraftsDoNotMakeAPackExist) {
  store::Config config;
  store::Library library{prompt("1", "New prompt", "  ", "Ideas")};
  ensure_pack_files(app, config, library);
  EXPECT_TRUE(config.packs.empty());
  // With nothing to register, the settings are not saved at all.
  EXPECT_FALSE(fs::exists(data() / "config.json"));

  library[0].uses = 1;  // pasted once: no longer untouched
  ensure_pack_files(app, config, library);
  EXPECT_EQ(config.packs, std::vector<store::PackMeta>{pack_entry("Ideas", "ideas.json")});
  EXPECT_TRUE(fs::exists(packs() / "ideas.json"));
}

// Pack names are case-sensitive, but both give the stem "work". The second cannot adopt work.json,
// whose name inside is "Work", and so gets the -2 suffix.
TEST_F(EnsurePackFiles, PacksWorkAndWorkAreTwoEntriesWithTwoFiles) {
  store::Config config;
  const store::Library library{prompt("1", "a", "x", "Work"), prompt("2", "b", "y", "work")};
  ensure_pack_files(app, config, library);
  EXPECT_EQ(config.packs,
            (std::vector<store::PackMeta>{pack_entry("Work", "work.json"), pack_entry("work", "work-2.json")}));
}

TEST_F(EnsurePackFiles, DoesNothingWhileTheSettingsAreLocked) {
  state.config_locked = true;
  store::Config config;
  config.packs = {pack_entry("Empty")};
  ensure_pack_files(app, config, {prompt("1", "a", "x", "Work")});
  EXPECT_EQ(config.packs, std::vector<store::PackMeta>{pack_entry("Empty")});
  EXPECT_TRUE(entries(packs()).empty());
  EXPECT_FALSE(fs::exists(data() / "config.json"));
}

TEST_F(EnsurePackFiles, AFileThatCannotBeMadeIsLoggedAndTriedAgainLater) {
  store::Config config;
  config.packs = {pack_entry("Registered")};
  {
    store::ScopedFileCalls scoped(refusing_writes_under(packs(), EACCES));
    ensure_pack_files(app, config, {prompt("1", "a", "x", "Work")});
  }
  // Both packs stay registered with an empty path, which is what makes the next call try again. A
  // failure for the first does not stop the second.
  EXPECT_EQ(config.packs, (std::vector<store::PackMeta>{pack_entry("Registered"), pack_entry("Work")}));
  EXPECT_EQ(registry_on_disk(), config.packs);
  EXPECT_EQ(logs_containing("couldn't create"),
            (std::vector<std::string>{"vellumo_lib::packs|couldn't create the file for pack \"Registered\": " +
                                          (packs() / "registered.json").string() + ": Permission denied (os error 13)",
                                      "vellumo_lib::packs|couldn't create the file for pack \"Work\": " +
                                          (packs() / "work.json").string() + ": Permission denied (os error 13)"}));

  // The real file calls are back once the block above ends. This run fills in the two paths
  // without adding a second entry for "Work".
  ensure_pack_files(app, config, {prompt("1", "a", "x", "Work")});
  EXPECT_EQ(registry_on_disk(), (std::vector<store::PackMeta>{pack_entry("Registered", "registered.json"),
                                                              pack_entry("Work", "work.json")}));
}

TEST_F(EnsurePackFiles, ASettingsSaveFailureIsLoggedAndTheValueKeepsTheChanges) {
  store::Config config;
  store::FileCalls calls = refusing_writes_under(data(), EROFS);
  // Lets opens inside the packs folder through, so the pack file is made and only the settings
  // save fails. The capture copies the refusing function before calls.open is overwritten; a
  // reference would make the lambda call itself.
  calls.open = [inner = calls.open, packs = packs().string() + "/"](const char* path, int flags, mode_t mode) {
    if (std::string_view(path).starts_with(packs)) return store::system_file_calls().open(path, flags, mode);
    return inner(path, flags, mode);
  };
  store::ScopedFileCalls scoped(calls);
  ensure_pack_files(app, config, {prompt("1", "a", "x", "Work")});
  // The path stays in the value although it never reached the disk, so the caller still knows
  // which file the pack has.
  EXPECT_EQ(config.packs, std::vector<store::PackMeta>{pack_entry("Work", "work.json")});
  EXPECT_EQ(
      logs_containing("pack registry"),
      std::vector<std::string>{
          "vellumo_lib::packs|couldn't save the pack registry to config.json: " +
          (data() / "config.json.tmp").string() + ": Read-only file system (os error 30)"});
  EXPECT_TRUE(fs::exists(packs() / "work.json"));
}

// With no snippets.json the library is the built-in one, and its packs are registered like those
// of a saved library.
TEST_F(EnsurePackFiles, AtStartTheSeedPacksGetEntriesAndFiles) {
  ensure_pack_files_at_start(app);
  EXPECT_EQ(registry_on_disk(), (std::vector<store::PackMeta>{pack_entry("Starter", "starter.json"),
                                                              pack_entry("Claude Code", "claude-code.json")}));
  EXPECT_EQ(read_pack_name(packs() / "claude-code.json"), "Claude Code");
}

TEST_F(EnsurePackFiles, AtStartNothingHappensWithoutAReadableLibrary) {
  // A folder at this path makes the library unreadable rather than missing, so the built-in
  // prompts must not stand in for it.
  fs::create_directories(data() / "snippets.json");
  ensure_pack_files_at_start(app);
  EXPECT_FALSE(fs::exists(data() / "config.json"));
  EXPECT_TRUE(entries(packs()).empty());
}

}  // namespace
}  // namespace vellumo::packs
