/*
 * Runs whole passes that bring the pack files on disk in line with the library, and checks what
 * each pass writes, registers, reports and leaves alone. A pass gives packs from the library a
 * registry entry and a file name, then rewrites files whose bytes differ from the rendered pack.
 * Files found up to date can be marked so that a later pass needn't read them, and several tests
 * try to slip a change past those marks. Overridden file calls count writes, refuse them or
 * coarsen file times. The final tests cover the reply built on top of a pass, where paths are made
 * absolute.
 */
#include "packs/pack_sync.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "packs/pack_file_format.hpp"
#include "packs_fixture.hpp"
#include "store/library_store.hpp"
#include "support/settled_files.hpp"

namespace vellumo::packs {
namespace {

using testing::entries;
using testing::Event;
using testing::inode_of;
using testing::pack_entry;
using testing::PacksTest;
using testing::prompt;
using testing::read_bytes;
using testing::refusing_writes_under;
using testing::write_bytes;
namespace fs = std::filesystem;

// The expected content comes from the same export and render functions, so these tests check when
// a file is written and leave the exact format to the golden tests.
std::string rendered(std::string_view name, const store::Library& library) {
  return render_pack_file(name, pack_export_entries(library, name));
}

class SyncPackFiles : public PacksTest {
 protected:
  // Counts files created inside the packs folder (every write makes one).
  store::FileCalls counting_writes() {
    store::FileCalls calls = store::system_file_calls();
    // The slash at the end of the prefix keeps out paths that merely begin like the packs folder.
    // Opens without O_CREAT are reads or in-place writes and don't count. Each call is passed on,
    // so files are really written.
    calls.open = [this, prefix = packs().string() + "/"](const char* path, int flags, mode_t mode) {
      if ((flags & O_CREAT) && std::string_view(path).starts_with(prefix)) ++pack_writes;
      return store::system_file_calls().open(path, flags, mode);
    };
    return calls;
  }
  int pack_writes = 0;
};

TEST_F(SyncPackFiles, SavingAnUnchangedLibraryWritesNoPackFile) {
  const store::Library library{prompt("1", "Reply", "Dear", "Work", "Email", {"mail"}),
                               prompt("2", "Idea", "x", "Ideas")};
  save_library(library);
  ASSERT_TRUE(sync_pack_files(app, library));
  EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library));
  EXPECT_EQ(read_bytes(packs() / "ideas.json"), rendered("Ideas", library));
  // The inode gives away a file that was replaced by one with identical bytes, which comparing the
  // content would miss.
  const auto work = inode_of(packs() / "work.json");
  const auto config_bytes = read_bytes(data() / "config.json");

  // Installed after the first pass, which had to create both files, so the count covers the second
  // pass alone.
  store::ScopedFileCalls scoped(counting_writes());
  auto config = sync_pack_files(app, library);
  ASSERT_TRUE(config);
  EXPECT_EQ(pack_writes, 0);
  EXPECT_EQ(inode_of(packs() / "work.json"), work);
  EXPECT_EQ(read_bytes(data() / "config.json"), config_bytes);
  EXPECT_EQ(config->packs,
            (std::vector<store::PackMeta>{pack_entry("Work", "work.json"), pack_entry("Ideas", "ideas.json")}));
}

TEST_F(SyncPackFiles, AFileEditedByHandIsRewrittenWhenItsPackHasPrompts) {
  const store::Library library{prompt("1", "Reply", "Dear", "Work")};
  save_registry({pack_entry("Work", "work.json")});
  // All three variants still mean the same pack: a byte order mark in front, a newline at the end,
  // and compact JSON. They are rewritten nonetheless, so the pass goes by bytes and not by
  // meaning.
  for (std::string edited : {"\xEF\xBB\xBF" + rendered("Work", library), rendered("Work", library) + "\n",
                             std::string(R"({"name":"Work","prompts":[{"tags":[],"text":"Dear","title":"Reply"}]})")}) {
    write_bytes(packs() / "work.json", edited);
    ASSERT_TRUE(sync_pack_files(app, library));
    EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library));
  }
}

TEST_F(SyncPackFiles, AChangeAfterAPassIsFoundThoughTheFileWasMarked) {
  // One way to make file and library differ after the file has been marked. A row changes either
  // the file or the library and ignores the other argument.
  struct Change {
    const char* what;
    std::function<void(const fs::path& file, store::Library& library)> apply;
  };
  const Change changes[] = {
      {"the file edited by hand later, same size",
       [](const fs::path& file, store::Library&) {
         std::string bytes = read_bytes(file);
         // "Deer" is as long as "Dear", so the file size can't reveal the edit.
         bytes.replace(bytes.find("Dear"), 4, "Deer");
         vellumo::testing::edit_later(file, bytes);
       }},
      {"the file replaced by another of the same size",
       [](const fs::path& file, store::Library&) {
         std::string bytes = read_bytes(file);
         bytes.replace(bytes.find("Dear"), 4, "Deer");
         // The new content is written beside the file and renamed over it, so the path then leads
         // to a different file of equal size. The path is copied first because += changes the path
         // it is applied to.
         write_bytes(fs::path(file) += ".new", bytes);
         fs::rename(fs::path(file) += ".new", file);
       }},
      {"a text edited to the same length", [](const fs::path&, store::Library& l) { l[0].text = "Deer"; }},
      {"a title and a text swapped", [](const fs::path&, store::Library& l) { std::swap(l[0].title, l[0].text); }},
      {"a tag made the group",
       [](const fs::path&, store::Library& l) {
         // The word "mail" moves from the tags to the group, so the prompt holds the same words in
         // other places. A comparison that ran the fields together without telling them apart
         // would see no change.
         l[0].group = "mail";
         l[0].tags.clear();
       }},
      {"two prompts in the other order", [](const fs::path&, store::Library& l) { std::swap(l[0], l[1]); }},
      {"a prompt moved to another pack", [](const fs::path&, store::Library& l) { l[1].pack = "Ideas"; }},
  };
  save_registry({pack_entry("Work", "work.json"), pack_entry("Ideas", "ideas.json")});
  store::ScopedFileCalls scoped(vellumo::testing::ten_seconds_on());
  for (const auto& change : changes) {
    // Built anew for each row because the change may alter it.
    store::Library library{prompt("1", "Reply", "Dear", "Work", "", {"mail"}), prompt("2", "Memo", "Team", "Work"),
                           prompt("3", "Idea", "x", "Ideas")};
    // Also repairs whatever the previous row left on disk, such as an ideas.json that still holds
    // the moved prompt.
    ASSERT_TRUE(sync_pack_files(app, library)) << change.what;
    ASSERT_TRUE(sync_pack_files(app, library)) << change.what;  // now through the marks
    // Without a correct starting point, the check after the change would prove nothing.
    ASSERT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library)) << change.what;
    change.apply(packs() / "work.json", library);
    ASSERT_TRUE(sync_pack_files(app, library)) << change.what;
    EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library)) << change.what;
    // Matters most in the last row, where "Memo" leaves one pack for the other and both files have
    // to change.
    EXPECT_EQ(read_bytes(packs() / "ideas.json"), rendered("Ideas", library)) << change.what;
  }
}

// File times kept only to `tick` nanoseconds, as a file system with coarse times (or
// the kernel's coarse clock) gives them.
store::FileCalls times_in_ticks_of(long tick) {
  store::FileCalls calls = store::system_file_calls();
  calls.lstat = [tick](const char* path, struct stat* out) {
    const int result = ::lstat(path, out);
    // Rounds down to a whole tick: with a tick of 10'000'000, 123'456'789 becomes 120'000'000.
    // With a tick of 1'000'000'000 the remainder is the whole value, so just the seconds are left.
    out->st_mtim.tv_nsec -= out->st_mtim.tv_nsec % tick;
    out->st_ctim.tv_nsec -= out->st_ctim.tv_nsec % tick;
    return result;
  };
  return calls;
}

// Times that a later change could still share do not mark a file: an edit right after
// the pass, within the same tick of the file times, is still found.
TEST_F(SyncPackFiles, AnEditRightAfterAPassIsFound) {
  const store::Library library{prompt("1", "Reply", "Dear", "Work")};
  // Ticks of ten milliseconds and of a full second.
  for (const long tick : {10'000'000L, 1'000'000'000L}) {
    store::ScopedFileCalls scoped(times_in_ticks_of(tick));
    ASSERT_TRUE(sync_pack_files(app, library));
    std::string bytes = read_bytes(packs() / "work.json");
    bytes.replace(bytes.find("Dear"), 4, "Deer");
    // The size stays the same and the coarse times may well too, so the pass has to read the file
    // again to notice.
    write_bytes(packs() / "work.json", bytes);
    ASSERT_TRUE(sync_pack_files(app, library));
    EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library)) << tick;
  }
}

TEST_F(SyncPackFiles, APackThatLostItsPromptsKeepsItsFile) {
  // The file holds a real prompt that the library no longer has. Emptying it could destroy the
  // last copy, so the pass must leave it.
  const std::string old = rendered("Work", {prompt("1", "Reply", "Dear", "Work")});
  write_bytes(packs() / "work.json", old);
  // The files from here on give other reasons to be left alone: an empty list with odd spacing,
  // text that isn't JSON, a real prompt beside a draft, and no list of prompts at all.
  write_bytes(packs() / "odd.json", R"({"name": "Odd", "prompts": [ ]})");
  write_bytes(packs() / "broken.json", "not json");
  write_bytes(packs() / "mixed.json",
              R"({"name": "Mixed", "prompts": [{"title": "New prompt", "text": ""}, {"title": "Real", "text": "x"}]})");
  write_bytes(packs() / "bare.json", R"({"name": "Bare"})");
  save_registry({pack_entry("Work", "work.json"), pack_entry("Odd", "odd.json"), pack_entry("Broken", "broken.json"),
                 pack_entry("Mixed", "mixed.json"), pack_entry("Bare", "bare.json"), pack_entry("Gone", "gone.json")});
  const auto before = entries(packs());

  store::ScopedFileCalls scoped(counting_writes());
  // An empty library means that no registered pack has prompts, so what is in each file decides.
  ASSERT_TRUE(sync_pack_files(app, {}));
  EXPECT_EQ(pack_writes, 0);
  EXPECT_EQ(read_bytes(packs() / "work.json"), old);
  EXPECT_EQ(entries(packs()), before);  // gone.json stays missing
}

TEST_F(SyncPackFiles, AFileOfOnlyUntouchedDraftsIsEmptied) {
  // One draft has blank text, the other has no text but a tag, and neither counts as real. This is
  // what separates the file from mixed.json above, where a single real prompt protects the whole
  // file.
  write_bytes(packs() / "ideas.json",
              "\xEF\xBB\xBF{\"name\": \"Ideas\", \"prompts\": [{\"title\": \"New prompt\", \"text\": \" \"},"
              " {\"title\": \"New prompt\", \"tags\": [\"x\"]}]}");
  save_registry({pack_entry("Ideas", "ideas.json")});
  ASSERT_TRUE(sync_pack_files(app, {prompt("1", "Other", "x", "Elsewhere")}));
  // The file is rewritten in the normal format with an empty list, so the byte order mark goes
  // too.
  EXPECT_EQ(read_bytes(packs() / "ideas.json"), "{\n  \"name\": \"Ideas\",\n  \"prompts\": []\n}");
}

TEST_F(SyncPackFiles, APackFileDeletedByHandIsWrittenAgain) {
  const store::Library library{prompt("1", "Reply", "Dear", "Work")};
  save_registry({pack_entry("Work", "work.json"), pack_entry("Empty", "empty.json")});
  ASSERT_TRUE(sync_pack_files(app, library));
  EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library));
  EXPECT_FALSE(fs::exists(packs() / "empty.json"));  // no prompts: nothing to write
  // A registered path is kept even while its file doesn't exist.
  EXPECT_EQ(registry_on_disk(),
            (std::vector<store::PackMeta>{pack_entry("Work", "work.json"), pack_entry("Empty", "empty.json")}));
}

TEST_F(SyncPackFiles, PacksWorkAndWorkGetTwoFilesInTheSamePass) {
  // Both names give the stem work. The second pack has to see the name that the first one took in
  // the same pass, or the two would write over each other's file.
  const store::Library library{prompt("1", "Upper", "x", "Work"), prompt("2", "Lower", "y", "work")};
  auto config = sync_pack_files(app, library);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->packs,
            (std::vector<store::PackMeta>{pack_entry("Work", "work.json"), pack_entry("work", "work-2.json")}));
  EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library));
  EXPECT_EQ(read_bytes(packs() / "work-2.json"), rendered("work", library));
}

TEST_F(SyncPackFiles, AReadOnlyPacksFolderRaisesOneNoticeAndKeepsTheLibrarySafe) {
  const store::Library before{prompt("1", "Reply", "Dear", "Work"), prompt("2", "Idea", "x", "Ideas")};
  save_library(before);
  ASSERT_TRUE(sync_pack_files(app, before));
  const std::string work_before = read_bytes(packs() / "work.json");

  // Each pack gets a change, so the pass below has two files to write and both writes fail.
  store::Library after = before;
  after[0].text = "Dear all";
  after[1].title = "Better idea";
  {
    // Refuses writes below the packs folder until the block ends. The library lies outside that
    // folder, so saving it still works.
    store::ScopedFileCalls scoped(refusing_writes_under(packs(), EACCES));
    save_library(after);
    auto config = sync_pack_files(app, after);
    ASSERT_TRUE(config);  // the pass reports nothing to its caller
  }
  const std::string work = (packs() / "work.json").string();
  const std::string ideas = (packs() / "ideas.json").string();
  // The notice counts both files but gives the path and reason of the first one only; the log has
  // a line for each.
  const std::string message = "Couldn't write 2 pack file(s) under " + packs().string() + " (" + work +
                              ": Permission denied (os error 13)). Your prompts are safe in the library; the pack "
                              "files are out of date until the folder can be written to.";
  const std::vector<Event> notice{{"notice", "{\"kind\":\"pack-write-failed\",\"message\":\"" + message + "\"}"}};
  EXPECT_EQ(events_named("notice"), notice);
  EXPECT_EQ(logs_containing("not written"),
            (std::vector<std::string>{
                "vellumo_lib::packs|pack file not written: " + work + ": Permission denied (os error 13)",
                "vellumo_lib::packs|pack file not written: " + ideas + ": Permission denied (os error 13)"}));
  // Set once the notice has gone out; the next failing pass in this test finds it set and adds no
  // second notice.
  EXPECT_TRUE(state.pack_write_notice_shown);
  EXPECT_EQ(store::load_library(app), after);
  EXPECT_EQ(read_bytes(packs() / "work.json"), work_before);
  EXPECT_FALSE(testing::entries(packs()).empty());
  // Failed writes must not leave temporary files behind.
  for (const auto& name : entries(packs())) EXPECT_FALSE(name.ends_with(".tmp")) << name;

  // A later failing pass in the same run only logs.
  logs.clear();
  {
    store::ScopedFileCalls scoped(refusing_writes_under(packs(), EACCES));
    ASSERT_TRUE(sync_pack_files(app, after));
  }
  // The events were not cleared as the logs were, so a count of one means that the second failure
  // added none.
  EXPECT_EQ(events_named("notice").size(), 1u);
  EXPECT_EQ(logs_containing("not written").size(), 2u);

  // Once the folder can be written to, the files catch up.
  ASSERT_TRUE(sync_pack_files(app, after));
  EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", after));
}

TEST_F(SyncPackFiles, WithLockedSettingsRegisteredFilesAreStillKeptUpToDate) {
  save_registry({pack_entry("Work", "work.json")});
  // Holds an outdated text, so the pass has a reason to write the registered file.
  write_bytes(packs() / "work.json", rendered("Work", {prompt("1", "Reply", "Old", "Work")}));
  const std::string config_bytes = read_bytes(data() / "config.json");
  // With the settings locked no entry can be added, so the pack "Unregistered" gets neither an
  // entry nor a file, while "Work" already has its path and is updated as usual.
  state.config_locked = true;

  const store::Library library{prompt("1", "Reply", "Dear", "Work"), prompt("2", "New", "x", "Unregistered")};
  auto config = sync_pack_files(app, library);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->packs, std::vector<store::PackMeta>{pack_entry("Work", "work.json")});
  EXPECT_EQ(read_bytes(packs() / "work.json"), rendered("Work", library));
  EXPECT_EQ(entries(packs()), std::vector<std::string>{"work.json"});
  EXPECT_EQ(read_bytes(data() / "config.json"), config_bytes);
}

TEST_F(SyncPackFiles, UnreadableSettingsTouchNoFile) {
  // A missing file would not do, since tests that start without saved settings show a pass working
  // from an empty registry. A folder at this path makes the read itself fail.
  fs::create_directories(data() / "config.json");
  EXPECT_FALSE(sync_pack_files(app, {prompt("1", "Reply", "Dear", "Work")}));
  EXPECT_TRUE(entries(packs()).empty());
  // The error is returned to the caller, so it isn't logged as well.
  EXPECT_TRUE(logs.empty());
}

using PacksReply = PacksTest;

TEST_F(PacksReply, RepliesTheRegistryAfterAPassWithAbsolutePaths) {
  // An absolute path outside the packs folder has to come through unchanged, along with the
  // entry's colour.
  store::PackMeta outside = pack_entry("Outside", "/elsewhere/outside.json");
  outside.color = "teal";
  save_registry({outside, pack_entry("Empty")});
  save_library({prompt("1", "Reply", "Dear", "Work")});

  auto reply = packs_reply(app);
  ASSERT_TRUE(reply) << reply.error();
  // The entry was saved without a path. The pass gives it one from its name although no file is
  // needed yet, and the reply shows that path in full.
  auto empty = pack_entry("Empty", (packs() / "empty.json").string());
  EXPECT_EQ(*reply,
            (std::vector<store::PackMeta>{outside, empty, pack_entry("Work", (packs() / "work.json").string())}));
  EXPECT_EQ(registry_on_disk()[1].path, "empty.json");  // stored relative
  EXPECT_TRUE(fs::exists(packs() / "work.json"));
}

TEST_F(PacksReply, WithoutAReadableLibraryTheRegistryIsRepliedWithoutAPass) {
  save_registry({pack_entry("Work", "work.json")});
  // Content that a pass would replace, so finding it intact at the end shows that none was run.
  write_bytes(packs() / "work.json", "stale");
  // A folder in the place of the library file makes loading it fail, which here costs only the
  // pass and not the reply.
  fs::create_directories(data() / "snippets.json");
  auto reply = packs_reply(app);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, std::vector<store::PackMeta>{pack_entry("Work", (packs() / "work.json").string())});
  EXPECT_EQ(read_bytes(packs() / "work.json"), "stale");
}

TEST_F(PacksReply, UnreadableSettingsAreTheReply) {
  fs::create_directories(data() / "config.json");
  auto reply = packs_reply(app);
  ASSERT_FALSE(reply);
  // Without settings there is no registry to reply with, so unlike an unreadable library this ends
  // the call with an error naming the file.
  EXPECT_EQ(reply.error(), (data() / "config.json").string() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace vellumo::packs
