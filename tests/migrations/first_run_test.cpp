/*
 * Checks the decisions behind a first run: whether a data folder counts as empty, whether an
 * installer kind marks an installed build, and whether autostart gets switched on. The first two
 * are tables of inputs and expected answers. The autostart tests set the kind through the fixture,
 * pass in a simulated autostart, and check its final state and recorded calls or the resulting log
 * line.
 */
#include "migrations/first_run.hpp"

#include <gtest/gtest.h>

#include "migrations/migration_fixture.hpp"
#include "platform/sim/sim_autostart.hpp"

namespace vellumo::migrations::testing {
namespace {

class FirstRunTest : public MigrationTest {};

// Each case starts from an empty folder and adds one entry.
TEST_F(FirstRunTest, EmptyDataDirTable) {
  struct Case {
    std::string_view entry;  // a trailing "/" makes a folder
    bool empty;
  };
  // Settings, a library or an entry in packs ending in .json, in any letter case, make the folder
  // non-empty; a log, a text file or a bare ".json", which has no extension, does not. Names
  // decide, not types: a folder called old.json counts as well.
  constexpr Case kCases[] = {
      {"", true},
      {"vellumo.log", true},
      {"packs/", true},
      {"packs/notes.txt", true},
      {"packs/deleted/", true},
      {"packs/.json", true},
      {"config.json", false},
      {"snippets.json", false},
      {"config.json/", false},
      {"packs/A.JSON", false},
      {"packs/work.Json", false},
      {"packs/old.json/", false},
      {"packs", false},  // a file where the folder should be cannot be listed
  };
  for (auto [entry, empty] : kCases) {
    fs::remove_all(current());
    fs::create_directories(current());
    if (entry.ends_with('/'))
      fs::create_directories(current() / entry);
    else if (!entry.empty())
      write_bytes(current() / entry, "x");
    EXPECT_EQ(is_empty_data_dir(current()), empty) << entry;
  }
}

// Kinds match whole and case-sensitively: "deb" passes while "DEB" and "debx" do not.
TEST(PackagedBuild, Table) {
  for (std::string_view kind : {"deb", "rpm", "appimage"}) EXPECT_TRUE(is_packaged_build(kind)) << kind;
  for (std::string_view kind : {"", "DEB", "tar", "debx", "NSS"}) EXPECT_FALSE(is_packaged_build(kind)) << kind;
}

TEST_F(FirstRunTest, AutostartOnlyForAnInstalledBuildTheUserDidNotSwitchOff) {
  struct Case {
    std::string_view kind;
    bool user_disabled;
    bool enabled;
    // Compared in order: the user's choice has to be asked before enable, and when it is "off" the
    // list ends after that question.
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"deb", false, true, {"disabled_by_user", "enable"}},
      {"rpm", true, false, {"disabled_by_user"}},
      // A developer build does not even look at the user's entry.
      {"", false, false, {}},
  };
  for (const auto& [kind, user_disabled, enabled, calls] : kCases) {
    // Rebuilds app_ with the new kind, so it has to come before app_ is passed on.
    set_installer_kind(std::string(kind));
    platform::sim::SimAutostart autostart;
    autostart.set_disabled_by_user(user_disabled);
    enable_autostart_on_first_run(app_, autostart);
    EXPECT_EQ(autostart.enabled(), enabled) << kind << " " << user_disabled;
    EXPECT_EQ(autostart.calls(), calls) << kind << " " << user_disabled;
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(FirstRunTest, AutostartFailureIsOnlyLogged) {
  set_installer_kind("appimage");
  platform::sim::SimAutostart autostart;
  autostart.fail_enable("couldn't write ~/.config/autostart: No space left on device (os error 28)");
  enable_autostart_on_first_run(app_, autostart);
  EXPECT_EQ(log_, (std::vector<std::string>{"WARN vellumo_lib::migrations: couldn't turn on Start at login: "
                                            "couldn't write ~/.config/autostart: No space left on device (os "
                                            "error 28)"}));
}

}  // namespace
}  // namespace vellumo::migrations::testing
