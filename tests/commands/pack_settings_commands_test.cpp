/*
 * Runs the commands that reorder packs, colour them, lock them or give them a file, each on a
 * config.json written by the test itself. The result is checked twice, in the reply, where paths
 * are absolute, and on disk, where they are relative to the packs folder. Commands that save pass
 * over the pack files before they reply, so an entry may gain a file on the way. The last tests
 * fix what remains when a file cannot be made, the settings are locked or config.json cannot be
 * read.
 */
#include "commands/pack_settings_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/os_error.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

// The path comes before the lock here, the other way round than in PackMeta, because most entries
// in these tests need a path but no lock.
store::PackMeta entry(std::string name, std::string path = {}, bool locked = false,
                      std::optional<std::string> color = std::nullopt) {
  return {std::move(name), locked, std::move(path), std::move(color)};
}

class PackSettingsCommands : public CommandTest {
 protected:
  PackSettingsCommands() {
    // An empty library, so the pass over the pack files registers no pack of the
    // built-in library.
    write_bytes(library_file(), "[]");
  }

  // Writes the file directly, without the store's save, in the exact form a save would give it.
  // The arranged mark is off unless asked for.
  void registry_is(std::vector<store::PackMeta> registry, bool arranged = false) {
    store::Config config;
    config.packs = std::move(registry);
    config.packs_arranged = arranged;
    write_bytes(config_file(), store::config_file_form(config));
  }
  // A file that does not parse is reported and replaced by defaults, so the test goes on to its
  // other checks.
  store::Config config_on_disk() {
    auto config = store::deserialize_config(read_bytes(config_file()));
    EXPECT_TRUE(config) << config.error();
    return config ? *config : store::Config{};
  }
  // The reply as the registry it shows, paths made relative again for comparison.
  std::vector<store::PackMeta> registry_of(const json::Value& reply) {
    store::Config config;
    // The reply is only the array of packs; wrapped in an object it becomes a small config, and
    // the store's own parser can read it with defaults for the missing keys.
    auto parsed = store::deserialize_config(R"({"packs":)" + compact(reply) + "}");
    EXPECT_TRUE(parsed) << compact(reply);
    if (!parsed) return {};
    for (auto& e : parsed->packs) {
      // An empty path means a pack without a file and must stay empty, so it is exempt from the
      // check for absolute paths.
      if (e.path.empty()) continue;
      EXPECT_TRUE(fs::path(e.path).is_absolute()) << e.path;
      // Works on the text alone, so the file need not exist: work.json inside the packs folder
      // becomes "work.json" again.
      e.path = fs::path(e.path).lexically_relative(packs()).string();
    }
    return parsed->packs;
  }
  // The star marks a locked pack. It is what tells the two entries named B apart in the order
  // checks.
  static std::vector<std::string> names(const std::vector<store::PackMeta>& registry) {
    std::vector<std::string> out;
    for (const auto& e : registry) out.push_back(e.name + (e.locked ? "*" : ""));
    return out;
  }
};

// Each requested name takes the first entry of that name not yet taken. For B, B, B the first
// takes the unlocked B, the second the locked one, and the third finds none and is skipped; A and
// C then follow. No entry is lost or doubled, whatever the request holds.
TEST_F(PackSettingsCommands, ArrangePacksPutsTheNamedFirstAndAlwaysMarksTheOrder) {
  struct Case {
    const char* names;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {R"(["C","A"])", {"C", "A", "B", "B*"}},        // the ones not named follow in their old order
      {R"(["Nope","B"])", {"B", "A", "C", "B*"}},     // an unknown name is skipped
      {R"([])", {"A", "B", "C", "B*"}},               // nothing moves, the order is still the user's
      {R"(["B","B","B"])", {"B", "B*", "A", "C"}},    // a repeated name takes the next entry of that name
  };
  for (const auto& c : cases) {
    // Written with the arranged mark off, so finding it on afterwards is the command's doing, even
    // for an empty request.
    registry_is({entry("A"), entry("B"), entry("C"), entry("B", {}, true)});
    const json::Value reply = ok("main", "arrange_packs", std::string(R"({"names":)") + c.names + "}");
    EXPECT_EQ(names(registry_of(reply)), c.order) << c.names;
    const store::Config saved = config_on_disk();
    EXPECT_EQ(names(saved.packs), c.order) << c.names;
    EXPECT_TRUE(saved.packs_arranged) << c.names;
  }
}

// An empty string, null and a missing colour all clear the colour. Any other text is stored as
// given, without a check against the palette, and the lock and the path of the entry stay as they
// were.
TEST_F(PackSettingsCommands, SetPackColorReplacesClearsOrAppends) {
  struct Case {
    const char* args;
    std::vector<store::PackMeta> after;
  };
  const Case cases[] = {
      {R"({"name":"Work","color":"blue"})", {entry("Work", "work.json", true, "blue")}},
      {R"({"name":"Work","color":""})", {entry("Work", "work.json", true)}},
      {R"({"name":"Work","color":null})", {entry("Work", "work.json", true)}},
      {R"({"name":"Work"})", {entry("Work", "work.json", true)}},
      {R"({"name":"Work","color":"not-a-palette-id"})", {entry("Work", "work.json", true, "not-a-palette-id")}},
      // A pack the registry lacks gets an entry, also when the colour is cleared; the
      // pass over the pack files that precedes the reply gives it its file.
      {R"({"name":"Home","color":"green"})", {entry("Work", "work.json", true, "red"), entry("Home", "home.json", false, "green")}},
      {R"({"name":"Home"})", {entry("Work", "work.json", true, "red"), entry("Home", "home.json")}},
  };
  for (const auto& c : cases) {
    // The rows for Home leave a home.json behind; clearing the folder makes each row start with
    // work.json alone.
    for (const auto& name : entries(packs())) fs::remove(packs() / name);
    // Gives Work the file its entry names, so the pass has nothing to change there and the
    // expected path stays work.json.
    write_bytes(packs() / "work.json", "{\n  \"name\": \"Work\",\n  \"prompts\": []\n}");
    registry_is({entry("Work", "work.json", true, "red")});
    const json::Value reply = ok("main", "set_pack_color", c.args);
    EXPECT_EQ(registry_of(reply), c.after) << c.args;
    EXPECT_EQ(config_on_disk().packs, c.after) << c.args;
  }
  // A cleared colour leaves no "color" key behind.
  ok("main", "set_pack_color", R"({"name":"Work","color":""})");
  // The last row leaves Home without a colour and Work with red, so clearing Work removes the only
  // one, and the whole file can be searched for the key.
  EXPECT_EQ(read_bytes(config_file()).find("color"), std::string::npos);
}

// An exact match changes the lock and keeps colour and path. Any other spelling appends an entry:
// "work" becomes a second pack, and since work.json is taken its file is work-2.json.
TEST_F(PackSettingsCommands, SetPackLockedMatchesTheNameExactly) {
  write_bytes(packs() / "work.json", "{\n  \"name\": \"Work\",\n  \"prompts\": []\n}");
  registry_is({entry("Work", "work.json", false, "red")});
  EXPECT_EQ(registry_of(ok("main", "set_pack_locked", R"({"name":"Work","locked":true})")),
            (std::vector<store::PackMeta>{entry("Work", "work.json", true, "red")}));
  EXPECT_EQ(registry_of(ok("main", "set_pack_locked", R"({"name":"work","locked":true})")),
            (std::vector<store::PackMeta>{entry("Work", "work.json", true, "red"), entry("work", "work-2.json", true)}))
      << "a name differing only in letter case is another pack";
  EXPECT_EQ(names(config_on_disk().packs), (std::vector<std::string>{"Work*", "work*"}));
}

// Asking again for a pack that has its file changes nothing, so the command can be repeated at no
// cost. Otherwise the file is made and its path stored in the existing entry, or in a new one at
// the end.
TEST_F(PackSettingsCommands, AddPackFileGivesAPackItsFileOnce) {
  const std::string work_file = "{\n  \"name\": \"Work\",\n  \"prompts\": []\n}";
  write_bytes(packs() / "work.json", work_file);
  registry_is({entry("Work", "work.json", true)});
  const std::string settings = read_bytes(config_file());
  // A save replaces config.json by renaming a temporary file over it, which gives a new inode. An
  // equal inode therefore proves that no save took place, which equal bytes alone would not.
  const ino_t settings_inode = inode_of(config_file());

  // A pack that has its file: nothing made, nothing saved.
  EXPECT_EQ(registry_of(ok("main", "add_pack_file", R"({"name":"Work"})")),
            (std::vector<store::PackMeta>{entry("Work", "work.json", true)}));
  EXPECT_EQ(read_bytes(config_file()), settings);
  EXPECT_EQ(inode_of(config_file()), settings_inode) << "config.json not rewritten";
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"work.json"}));

  // An entry without a file gets one and keeps its lock and colour; a new name is appended.
  registry_is({entry("Work", "work.json", true), entry("Loose", {}, true, "amber")});
  ok("main", "add_pack_file", R"({"name":"Loose"})");
  const json::Value reply = ok("main", "add_pack_file", R"({"name":"Side Project"})");
  const std::vector<store::PackMeta> expected = {entry("Work", "work.json", true),
                                                 entry("Loose", "loose.json", true, "amber"),
                                                 entry("Side Project", "side-project.json")};
  EXPECT_EQ(registry_of(reply), expected);
  EXPECT_EQ(config_on_disk().packs, expected) << "stored relative to the packs folder";
  // The exact bytes of a pack without prompts: indented by two spaces, an empty array, no line
  // break at the end.
  EXPECT_EQ(read_bytes(packs() / "side-project.json"), "{\n  \"name\": \"Side Project\",\n  \"prompts\": []\n}");
  EXPECT_EQ(read_bytes(packs() / "work.json"), work_file);
}

// The file comes first and the entry second, so a failed file must leave no path in the registry
// pointing to nothing.
TEST_F(PackSettingsCommands, AFileThatCannotBeMadeLeavesTheRegistryAlone) {
  registry_is({entry("Work")});
  const std::string settings = read_bytes(config_file());
  // config.json lies outside the refused folder and could still be written. That it stays the same
  // shows that the command stopped by itself.
  store::ScopedFileCalls refusing(refusing_writes_under(packs(), EACCES));
  const json::Value error = refused("main", "add_pack_file", R"({"name":"Work"})");
  ASSERT_TRUE(error.is_string());
  // Only the start and the end of the message are fixed: a path in the packs folder beginning with
  // "work", and the system's reason. The part between them depends on the file name used for
  // writing.
  EXPECT_TRUE(error.if_string()->starts_with(packs().string() + "/work")) << *error.if_string();
  EXPECT_TRUE(error.if_string()->ends_with(": " + store::os_error_text(EACCES))) << *error.if_string();
  EXPECT_EQ(read_bytes(config_file()), settings);
}

// The lock refuses the save, not the work before it. For Work, which has no file, add_pack_file
// makes work.json and only then fails.
TEST_F(PackSettingsCommands, LockedSettingsRefuseEveryChange) {
  write_bytes(packs() / "twice.json", "{\n  \"name\": \"Twice\",\n  \"prompts\": []\n}");
  // Two entries share the name Twice and only the second has a file, so the command must look at
  // both before it decides that one is missing.
  const std::vector<store::PackMeta> registry = {entry("Work"), entry("Twice"), entry("Twice", "twice.json")};
  registry_is(registry);
  const std::string settings = read_bytes(config_file());
  sim.state.config_locked = true;
  const json::Value sentence{std::string(store::kConfigLockedSentence)};
  EXPECT_EQ(refused("main", "arrange_packs", R"({"names":["Work"]})"), sentence);
  EXPECT_EQ(refused("main", "set_pack_color", R"({"name":"Work","color":"red"})"), sentence);
  EXPECT_EQ(refused("main", "set_pack_locked", R"({"name":"Work","locked":true})"), sentence);
  EXPECT_EQ(refused("main", "add_pack_file", R"({"name":"Work"})"), sentence);
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"twice.json", "work.json"}))
      << "the file made before the refused save stays";

  // Some entry of that name has a file: nothing to make or save, so nothing to refuse.
  EXPECT_EQ(registry_of(ok("main", "add_pack_file", R"({"name":"Twice"})")), registry);
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"twice.json", "work.json"}));
  // Work's entry still has no path, although work.json now exists: no call here got as far as
  // saving.
  EXPECT_EQ(read_bytes(config_file()), settings);
}

TEST_F(PackSettingsCommands, AnUnreadableConfigFailsBeforeAnyChange) {
  // The byte FF cannot occur in UTF-8, so the file fails to read before its JSON is looked at.
  write_bytes(config_file(), "\xFF");
  const json::Value reason(store::read_failure(config_file(), store::kInvalidUtf8));
  EXPECT_EQ(refused("main", "add_pack_file", R"({"name":"Work"})"), reason);
  EXPECT_EQ(refused("main", "set_pack_locked", R"({"name":"Work","locked":true})"), reason);
  // Reading the settings comes before making a file, so this failure leaves nothing behind, unlike
  // the refused save of locked settings.
  EXPECT_TRUE(entries(packs()).empty()) << "no file made";
  // The broken file is kept for the user; it is not replaced by defaults.
  EXPECT_EQ(read_bytes(config_file()), "\xFF");
}

}  // namespace
}  // namespace vellumo::commands
