/*
 * Runs rename_pack, delete_pack and add_pack on real files in a data folder and checks what each
 * leaves behind, also when a write or a move fails midway. A pack lives in three places that must
 * agree: the registry in config.json, the prompts in snippets.json and a file under packs/. The
 * table tests reset the folder with start_over, install the faults of one row for the length of
 * the command, then compare the reply, the registry, the file names and the log. Above these exact
 * outcomes stands one rule: a prompt's text must still be found somewhere on disk.
 */
#include "commands/pack_lifecycle_commands.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/pack_sync.hpp"
#include "platform/log_capture.hpp"
#include "store/config_store.hpp"
#include "store/library_store.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

// Failures injected at the file-call seam, by what they hit.
struct Faults {
  // Counted from 1 within one command. For a rename, 1 hits the save of the new registry and 2
  // hits the save that puts the old registry back after the library could not be written.
  int config_write_fails_at = 0;  // the n-th write of config.json fails (0: none does)
  bool library_write_fails = false;
  // Compared as a suffix, so the leading slash matters: "/job.json" stops a rename's move forward,
  // "/work.json" its move back, and "/deleted/work.json" a delete's move into the deleted folder.
  std::string rename_fails_to;  // a pack file's move to a name ending so fails
};

// The returned calls hold references to both arguments, so the faults and the counter must outlive
// the ScopedFileCalls that installs them. The tests declare both outside that scope.
store::FileCalls calls_with(const Faults& faults, int& config_writes) {
  store::FileCalls calls = store::system_file_calls();
  calls.open = [&faults, &config_writes](const char* path, int flags, mode_t mode) {
    const std::string_view p(path);
    // Only opens that may create the temporary file count as writes; reads pass through. The
    // counter rises even when no config fault is set, and since its first value is 1 it never
    // equals the default 0. Failing at the temporary file leaves the real config.json or
    // snippets.json untouched.
    const bool fail = (flags & O_CREAT) && ((p.ends_with("/config.json.tmp") &&
                                             ++config_writes == faults.config_write_fails_at) ||
                                            (p.ends_with("/snippets.json.tmp") && faults.library_write_fails));
    if (fail) {
      // The caller builds its message from errno, so it must be set before returning -1; EACCES is
      // what yields the text in kDenied.
      errno = EACCES;
      return -1;
    }
    return store::system_file_calls().open(path, flags, mode);
  };
  calls.rename_noreplace = [&faults](const char* from, const char* to) {
    // The check for an empty suffix is needed because every string ends with the empty one:
    // without it, a row with no rename fault would refuse all moves.
    if (!faults.rename_fails_to.empty() && std::string_view(to).ends_with(faults.rename_fails_to)) {
      errno = EACCES;
      return -1;
    }
    return store::system_file_calls().rename_noreplace(from, to);
  };
  return calls;
}

constexpr std::string_view kDenied = "Permission denied (os error 13)";

// Keeps the state a command started from, so that a test can tell a restored file from one that
// merely looks similar.
class PackLifecycle : public CommandTest {
 protected:
  // Work (two prompts) in work.json, Home (one) in home.json, as a pass leaves them.
  void start_over(store::Library library = {prompt("w1", "Review"), prompt("h1", "Groceries", "Home"),
                                            prompt("w2", "Summary")}) {
    // Rows of one table share the fixture, so files and locks left by the previous row go first.
    // The locks must be off before the saves below, which would otherwise be refused.
    fs::remove_all(data());
    sim.state.config_locked = false;
    sim.state.library_locked = false;
    // The full set of prompts as it was before any command; every_prompt_is_kept measures against
    // this, even after a test has saved a smaller library.
    original = library;
    ASSERT_TRUE(store::save_library(sim.app, library));
    ASSERT_TRUE(packs::sync_pack_files(sim.app, library));
    // Read only after the sync, because that pass writes the pack entries into config.json. A copy
    // taken earlier would differ from the file the command starts with.
    config_before = read_bytes(config_file());
    library_before = read_bytes(library_file());
  }

  // "name=path" for each registry entry on disk.
  std::vector<std::string> registry() {
    auto config = store::load_config(sim.app);
    EXPECT_TRUE(config) << config.error();
    std::vector<std::string> out;
    if (config)
      for (const auto& e : config->packs) out.push_back(e.name + "=" + e.path);
    return out;
  }
  // Every file under packs/, "deleted/work.json" for those in a folder.
  std::vector<std::string> pack_files() {
    // Only regular files are listed, so an empty folder stays invisible, while a plain file named
    // "deleted" shows up as "deleted".
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(packs()))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), packs()).string());
    // Directory iteration has no defined order; sorting makes the list comparable with a literal
    // one.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string pack_name_in(const std::string& file) {
    // A file that cannot be read gives a marker that matches no pack name, so the comparison fails
    // with a readable message.
    return packs::read_pack_name(packs() / file).value_or("<unreadable>");
  }
  // Nothing lost: each prompt's text is in snippets.json or in a file under packs/.
  void every_prompt_is_kept(const std::string& what) {
    // The search runs over raw bytes, not parsed prompts, so it also covers retired files that no
    // registry entry points to. It relies on prompt texts that JSON stores without escapes.
    std::string everything = read_bytes(library_file());
    for (const auto& file : pack_files()) everything += read_bytes(packs() / file);
    for (const auto& p : original)
      EXPECT_NE(everything.find(p.text), std::string::npos) << what << ": " << p.title << " was lost";
  }
  std::vector<std::string> library_packs() {
    // A library that fails to load gives an empty list, which then fails the caller's comparison.
    auto library = store::load_library(sim.app);
    std::vector<std::string> out;
    if (library)
      for (const auto& p : *library) out.push_back(p.pack);
    return out;
  }

  store::Library original;
  std::string config_before, library_before;
};

// The rows pin the order of a rename: the file moves, the registry is saved, then the library. A
// failed step undoes the earlier ones in such a way that the registry and the file name still
// match where possible. A file that cannot move does not stop the rename; the entry then keeps its
// old path under the new name.
TEST_F(PackLifecycle, RenameKeepsRegistryFilesAndLibraryConsistentWhateverFails) {
  const std::string settings_locked(store::kConfigLockedSentence);
  const std::string library_locked(store::kLibraryLockedSentence);
  struct Case {
    const char* what;
    Faults faults;
    bool config_locked = false, library_locked = false;
    std::string error;  // empty: the rename succeeds
    std::vector<std::string> registry;
    std::vector<std::string> files;
    std::vector<std::string> logs;
  };
  // A failed save names the file that could not be written, and the store logs it.
  const std::string settings_denied = (data() / "config.json.tmp").string() + ": " + std::string(kDenied);
  const std::string library_denied = (data() / "snippets.json.tmp").string() + ": " + std::string(kDenied);
  const std::string settings_log = "WARN|vellumo_lib::store|couldn't save the settings: " + settings_denied;
  const std::string library_log = "WARN|vellumo_lib::store|couldn't save the library: " + library_denied;
  const std::vector<std::string> untouched = {"home.json", "work.json"};
  const std::vector<std::string> before = {"Work=work.json", "Home=home.json"};
  const std::vector<std::string> after = {"Job=job.json", "Home=home.json"};
  // Faults are given as config write number, library failure, rename suffix. With {2, true, ""},
  // config write 1 stores Job, the library write fails, and config write 2, meant to restore Work,
  // fails too. The registry therefore stays at Job=job.json and the file is left at job.json to
  // match it, while the reply still carries the library's error. With {1, false, "/work.json"} the
  // file has already moved when the registry save fails, and it cannot go back, so job.json
  // remains beside an entry for work.json.
  const Case cases[] = {
      {"nothing fails", {}, false, false, "", after, {"home.json", "job.json"}, {}},
      {"the file cannot move", Faults{0, false, "/job.json"}, false, false, "", {"Job=work.json", "Home=home.json"},
       untouched,
       {"WARN|vellumo_lib::packs|couldn't rename " + (packs() / "work.json").string() +
        " for pack \"Job\": Permission denied (os error 13)"}},
      {"settings save fails", Faults{1, false, ""}, false, false, settings_denied, before, untouched,
       {settings_log}},
      {"settings save and the move back fail", Faults{1, false, "/work.json"}, false,
       false, settings_denied, before, {"home.json", "job.json"}, {settings_log}},
      {"settings locked", {}, true, false, settings_locked, before, untouched, {}},
      {"library save fails", Faults{0, true, ""}, false, false, library_denied, before, untouched,
       {library_log}},
      {"library locked", {}, false, true, library_locked, before, untouched, {}},
      {"library save and the restore fail", Faults{2, true, ""}, false, false,
       library_denied, after, {"home.json", "job.json"},
       {library_log, settings_log,
        "WARN|vellumo_lib::commands|rename_pack: couldn't put the registry back: " + settings_denied}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    sim.state.config_locked = c.config_locked;
    sim.state.library_locked = c.library_locked;
    // Starts after start_over, so lines logged during the setup do not enter the comparison.
    platform::testing::LogCapture log;
    int config_writes = 0;
    {
      // The inner block confines the faults to the command; the checks below it read the folder
      // through the system's own calls.
      store::ScopedFileCalls scoped(calls_with(c.faults, config_writes));
      auto reply = call("main", "rename_pack", R"({"from":"Work","to":"Job"})");
      if (c.error.empty()) {
        ASSERT_TRUE(reply) << compact(reply.error());
        // Both prompts of Work change their pack, Home's does not, and the order of the library is
        // kept.
        EXPECT_EQ(library_packs(), (std::vector<std::string>{"Job", "Home", "Job"}));
      } else {
        EXPECT_EQ(reply, shell::CommandResult(std::unexpected(json::Value(c.error))));
        // Holds for each failing row: whichever step fails, the library on disk is never left half
        // renamed.
        EXPECT_EQ(read_bytes(library_file()), library_before);
      }
    }
    sim.state.config_locked = false;
    EXPECT_EQ(registry(), c.registry);
    // Comparing names and paths would miss a change elsewhere in config.json, so a row that ends
    // with the old registry must match the whole file.
    if (c.registry == before) {
      EXPECT_EQ(read_bytes(config_file()), config_before) << "restored byte for byte";
    }
    EXPECT_EQ(pack_files(), c.files);
    EXPECT_EQ(log.lines(), c.logs);
    every_prompt_is_kept(c.what);
    if (c.error.empty()) {
      // substr(4) drops "Job=" and leaves the path. Where the move failed that path is work.json,
      // and the name inside it must be Job all the same: file name and pack name are separate
      // things.
      EXPECT_EQ(pack_name_in(c.registry[0].substr(4)), "Job") << "the pass renamed the file";
    }
  }
}

// A delete moves the file into deleted/ first and saves the registry afterwards. Unlike a rename
// it does not move the file back when the save fails or is refused: the entry for Work stays and
// its file remains under deleted/. A failed move is only logged, and the entry is removed anyway.
TEST_F(PackLifecycle, DeleteRetiresTheFileAndNeverLosesAPrompt) {
  const std::string settings_locked(store::kConfigLockedSentence);
  struct Case {
    const char* what;
    Faults faults;
    bool config_locked = false;
    // A plain file at the folder's place makes the move fail with error 20 instead of 13, without
    // an injected fault.
    bool deleted_is_a_file = false;
    bool keep_prompts = false;  // the manager did not remove Work's prompts first
    std::string error;
    std::vector<std::string> registry;
    std::vector<std::string> files;
    std::string log;
  };
  const std::string work = (packs() / "work.json").string();
  // In the row with kept prompts the old file is retired, yet Work returns: the library still
  // names it, so it gets a new entry, placed after Home, and a fresh work.json beside
  // deleted/work.json.
  const Case cases[] = {
      {"nothing fails", {}, false, false, false, "", {"Home=home.json"}, {"deleted/work.json", "home.json"}, ""},
      {"the pack still has prompts", {}, false, false, true, "", {"Home=home.json", "Work=work.json"},
       {"deleted/work.json", "home.json", "work.json"}, ""},
      {"the file cannot move", Faults{0, false, "/deleted/work.json"}, false, false, false, "", {"Home=home.json"},
       {"home.json", "work.json"}, "WARN|vellumo_lib::packs|couldn't retire " + work + ": " + std::string(kDenied)},
      {"no deleted folder can be made", {}, false, true, false, "", {"Home=home.json"},
       {"deleted", "home.json", "work.json"},
       "WARN|vellumo_lib::packs|couldn't retire " + work + ": Not a directory (os error 20)"},
      {"settings save fails", Faults{1, false, ""}, false, false, false,
       (data() / "config.json.tmp").string() + ": " + std::string(kDenied), {"Work=work.json", "Home=home.json"},
       {"deleted/work.json", "home.json"},
       "WARN|vellumo_lib::store|couldn't save the settings: " + (data() / "config.json.tmp").string() + ": " +
           std::string(kDenied)},
      {"settings locked", {}, true, false, false, settings_locked, {"Work=work.json", "Home=home.json"},
       {"deleted/work.json", "home.json"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    // After this save the texts of Work's two prompts exist only in work.json, so
    // every_prompt_is_kept passes only if the delete preserves that file.
    if (!c.keep_prompts) {
      // The manager removes the pack's prompts with a save of its own first.
      ASSERT_TRUE(store::save_library(sim.app, {prompt("h1", "Groceries", "Home")}));
    }
    if (c.deleted_is_a_file) write_bytes(packs() / "deleted", "");
    sim.state.config_locked = c.config_locked;
    platform::testing::LogCapture log;
    int config_writes = 0;
    {
      store::ScopedFileCalls scoped(calls_with(c.faults, config_writes));
      auto reply = call("main", "delete_pack", R"({"name":"Work"})");
      if (c.error.empty()) {
        EXPECT_TRUE(reply) << compact(reply.error());
      } else {
        EXPECT_EQ(reply, shell::CommandResult(std::unexpected(json::Value(c.error))));
      }
    }
    sim.state.config_locked = false;
    EXPECT_EQ(registry(), c.registry);
    EXPECT_EQ(pack_files(), c.files);
    // An empty log text stands for no lines at all, not for one blank line.
    EXPECT_EQ(log.lines(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    every_prompt_is_kept(c.what);
  }
}

// Names are matched with their letter case, so "work" does not touch Work. The command still
// succeeds and replies with the two entries.
TEST_F(PackLifecycle, DeleteOfAnUnknownNameSavesTheSettingsAsTheyAre) {
  start_over();
  write_bytes(packs() / "deleted" / "work.json", "retired before");
  const json::Value reply = ok("main", "delete_pack", R"({"name":"work"})");
  EXPECT_EQ(registry(), (std::vector<std::string>{"Work=work.json", "Home=home.json"}));
  EXPECT_EQ(reply.if_array()->size(), 2u);
  // A second delete of the real name finds deleted/work.json taken.
  ASSERT_TRUE(store::save_library(sim.app, {prompt("h1", "Groceries", "Home")}));
  (void)ok("main", "delete_pack", R"({"name":"Work"})");
  // The name in deleted/ is taken, so the newly retired file gets the suffix -2 and the older one
  // is not overwritten.
  EXPECT_EQ(pack_files(), (std::vector<std::string>{"deleted/work-2.json", "deleted/work.json", "home.json"}));
  EXPECT_EQ(read_bytes(packs() / "deleted" / "work.json"), "retired before");
}

// A file follows the rename only if its name is the old pack's stem, with or without a number,
// directly under packs/. Work to Job turns work-3.json into job.json, while work-old.json and
// sub/work.json stay where they are.
TEST_F(PackLifecycle, RenameMovesOnlyFilesNamedForTheOldName) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    std::string stored;  // Work's file before
    std::string stored_after;
  };
  const Case cases[] = {
      {"case change: same stem", "Work", "work", "work.json", "work.json"},
      {"a numbered name", "Work", "Job", "work-3.json", "job.json"},
      {"a name of its own", "Work", "Job", "work-old.json", "work-old.json"},
      {"a sub-folder", "Work", "Job", "sub/work.json", "sub/work.json"},
      {"equal names", "Work", "Work", "work.json", "work.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_over();
    // Replaces the file from start_over with one at the row's path. The registry has to be pointed
    // there as well, and its entry 0 is Work.
    fs::remove(packs() / "work.json");
    write_bytes(packs() / c.stored, packs::render_pack_file("Work", {}));
    store::Config config = *store::load_config(sim.app);
    config.packs[0].path = c.stored;
    ASSERT_TRUE(store::save_config(sim.app, config));
    // Taken after the setup's saves, so the checks below measure the rename alone: exactly one
    // step, also when both names are equal.
    const std::uint64_t revision = store::library_revision(sim.app);

    const json::Value reply = ok("main", "rename_pack", std::string(R"({"from":")") + c.from + R"(","to":")" + c.to +
                                                            R"("})");
    EXPECT_EQ(registry()[0], std::string(c.to) + "=" + c.stored_after);
    EXPECT_EQ(pack_name_in(c.stored_after), c.to) << "the pack has prompts: its file carries the new name";
    // A reply without a whole number counts as 0, which cannot equal revision + 1.
    EXPECT_EQ(reply.find("revision")->if_u64() ? *reply.find("revision")->if_u64() : 0, revision + 1);
    EXPECT_EQ(store::library_revision(sim.app), revision + 1);
  }
  // home.json taken: the next free name.
  start_over();
  // job.json is occupied by a file that no entry claims and that is not in pack form. The rename
  // takes job-2.json and leaves those bytes alone.
  write_bytes(packs() / "job.json", "someone else's");
  (void)ok("main", "rename_pack", R"({"from":"Work","to":"Job"})");
  EXPECT_EQ(registry()[0], "Job=job-2.json");
  EXPECT_EQ(read_bytes(packs() / "job.json"), "someone else's");
}

// A taken name is found regardless of letter case, and the message quotes the stored spelling,
// Home. A name of spaces only counts as missing.
TEST_F(PackLifecycle, RenameRefusesATakenNameAndWritesNothing) {
  start_over();
  for (const char* to : {"home", "HOME", "  ", ""}) {
    const std::string expected = std::string(to).find_first_not_of(' ') == std::string::npos
                                     ? "A pack needs a name"
                                     : "Pack \"Home\" already exists";
    EXPECT_EQ(refused("main", "rename_pack", std::string(R"({"from":"Work","to":")") + to + R"("})"),
              json::Value(expected))
        << to;
  }
  EXPECT_EQ(read_bytes(config_file()), config_before);
  EXPECT_EQ(read_bytes(library_file()), library_before);
  // 1 is the revision start_over leaves, so none of the refused renames advanced it.
  EXPECT_EQ(store::library_revision(sim.app), 1u);
}

TEST_F(PackLifecycle, RenameFromOutsideTheManagerTellsAnOpenManager) {
  start_over();
  (void)ok("main", "rename_pack", R"({"from":"Work","to":"Job"})");
  (void)ok("popup", "rename_pack", R"({"from":"Job","to":"Task"})");  // no manager window yet
  // Until here no manager exists, so neither earlier rename sends an event. Afterwards a rename
  // sent by the manager itself is silent, and the last one, from the popup, accounts for the
  // single event.
  sim.build_manager();
  (void)ok("main", "rename_pack", R"({"from":"Task","to":"Chore"})");
  (void)ok("popup", "rename_pack", R"({"from":"Chore","to":"Errand"})");
  EXPECT_EQ(sim.event_names(), std::vector<std::string>{"snippets-changed"});
  // The payload is the revision after the last rename, the same number the store holds now.
  EXPECT_EQ(sim.shell.emitted().back().payload, json::Value(store::library_revision(sim.app)));
}

TEST_F(PackLifecycle, AddPackChecksTheNameAndGivesThePackAFile) {
  start_over({prompt("w1", "Review")});  // Work only in the library and the registry
  struct Case {
    const char* name;
    std::string error;
  };
  const Case refusals[] = {{"", "A pack needs a name"},
                           {" \t ", "A pack needs a name"},
                           {"work", "Pack \"Work\" already exists"},
                           {"WORK", "Pack \"Work\" already exists"}};
  for (const auto& c : refusals) {
    // The arguments are built as JSON values because one name holds a tab, which must be escaped
    // inside a JSON string.
    json::Object args;
    args.insert_or_assign("name", std::string(c.name));
    EXPECT_EQ(refused("main", "add_pack", compact(json::Value(std::move(args)))), json::Value(c.error)) << c.name;
  }
  EXPECT_EQ(read_bytes(config_file()), config_before);

  (void)ok("main", "add_pack", R"({"name":"  Side Project "})");
  // The name is stored with its outer spaces, while the file name is made from the trimmed,
  // lower-case text with a hyphen for the inner space.
  EXPECT_EQ(registry().back(), "  Side Project =side-project.json");
  EXPECT_EQ(pack_name_in("side-project.json"), "  Side Project ");

  // An unclaimed file of the same pack name is adopted unchanged.
  const std::string foreign = packs::render_pack_file(
      "Notes", std::vector<packs::PackEntry>{{"", {}, "Text of an old note", "Old note"}});
  write_bytes(packs() / "notes.json", foreign);
  (void)ok("main", "add_pack", R"({"name":"Notes"})");
  // Adoption is by the name inside the file: the entry takes notes.json instead of making
  // notes-2.json.
  EXPECT_EQ(registry().back(), "Notes=notes.json");
  EXPECT_EQ(read_bytes(packs() / "notes.json"), foreign) << "no prompt of Notes in the library: the file stays";
}

TEST_F(PackLifecycle, AddPackWithoutAFileRaisesTheNoticeAndStillAddsThePack) {
  start_over({prompt("w1", "Review")});
  // Only packs/ is refused, so config.json can still be saved and the pack is added with an empty
  // path.
  store::ScopedFileCalls scoped(refusing_writes_under(packs(), EACCES));
  const json::Value reply = ok("main", "add_pack", R"({"name":"Home"})");
  EXPECT_EQ(registry().back(), "Home=");
  // An empty path is passed on as it is; joined to the packs folder it would look like a real
  // file.
  EXPECT_EQ(compact(*reply.if_array()->back().find("path")), R"("")");
  const auto emitted = sim.shell.emitted();
  ASSERT_FALSE(emitted.empty());
  // The notice has to be the first event sent, and front() needs the check for an empty list
  // above.
  const auto& notice = emitted.front();
  EXPECT_EQ(notice.event, "notice");
  EXPECT_EQ(*notice.payload.find("kind"), json::Value("pack-file-failed"));
  EXPECT_EQ(*notice.payload.find("message"),
            json::Value("Pack \"Home\" created, but its file couldn't be written (" +
                        (packs() / "home.json").string() +
                        ": Permission denied (os error 13)). It will be tried again on the next save."));
}

// The file is made before the registry is saved, so a refused save leaves home.json without an
// entry. The next try finds it by its pack name and takes it over; otherwise a home-2.json would
// appear.
TEST_F(PackLifecycle, AddPackWhoseSettingsCannotBeSavedLeavesTheFileForLater) {
  start_over({prompt("w1", "Review")});
  sim.state.config_locked = true;
  EXPECT_EQ(refused("main", "add_pack", R"({"name":"Home"})"), json::Value(std::string(store::kConfigLockedSentence)));
  sim.state.config_locked = false;
  EXPECT_EQ(registry(), std::vector<std::string>{"Work=work.json"});
  EXPECT_EQ(pack_files(), (std::vector<std::string>{"home.json", "work.json"}));
  (void)ok("main", "add_pack", R"({"name":"Home"})");
  EXPECT_EQ(registry().back(), "Home=home.json") << "the file made before is adopted";
  EXPECT_EQ(pack_files(), (std::vector<std::string>{"home.json", "work.json"}));
}

}  // namespace
}  // namespace vellumo::commands
