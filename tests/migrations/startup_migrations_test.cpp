// The start-up sequence, one scenario per outcome of its decision table, each with the
// three generations of data folders under a temporary root.
#include "migrations/startup_migrations.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "migrations/migration_fixture.hpp"
#include "platform/sim/sim_autostart.hpp"
#include "store/config_store.hpp"
#include "store/library_store.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"

namespace vellumo::migrations::testing {
namespace {

constexpr std::string_view kOldestConfig = R"({"hotkey":"f1","theme":"dark"})";
constexpr std::string_view kOldestLibrary =
    R"([{"id":"v1-a","title":"From v1","text":"one"},{"id":"sample-intro","title":"Sample","text":"s"}])";
constexpr std::string_view kPreviousLibrary = R"([{"id":"p-1","title":"Mine","text":"kept"}])";
constexpr std::string_view kCurrentLibrary = R"([{"id":"c-1","title":"Newer","text":"here"}])";

constexpr std::string_view kConfigLeftAlone =
    "WARN vellumo_lib: config.json is left alone this launch; settings can't be saved until a restart";
constexpr std::string_view kMoveFailedPin =
    "WARN vellumo_lib::migrations: the data folder move failed; leaving config.json alone this launch";
constexpr std::string_view kLibraryLeftBehind =
    "WARN vellumo_lib: the library is still in the old folder; nothing is saved here this launch";

class StartupMigrationsTest : public MigrationTest {
 protected:
  void lay_out_oldest() {
    write_bytes(oldest() / "config.json", kOldestConfig);
    write_bytes(oldest() / "snippets.json", kOldestLibrary);
  }

  StartupMigrations run() {
    return run_startup_migrations(app_, autostart_, [this] { ++pack_checks_; });
  }

  // What set-up does with the flags before it loads the settings.
  void apply_locks(const StartupMigrations& result) {
    state_.config_locked = result.config_locked;
    state_.library_locked = result.library_locked;
  }

  std::string move_failed_notice(int code) const {
    return "Couldn't move the library from " + previous().string() + " to " + current().string() + " (" +
           store::os_error_text(code) + "). It is still in the old folder \u2014 copy its contents over by hand.";
  }

  platform::sim::SimAutostart autostart_;
  int pack_checks_ = 0;
};

// moved, pinned: everything comes over, nothing is locked, the pack-file check runs.
TEST_F(StartupMigrationsTest, NormalStartMovesThePreviousFolderAndPinsTheHotkey) {
  lay_out_oldest();
  const auto work_pack = previous() / "packs" / "work.json";
  write_bytes(previous() / "config.json",
             R"({"packs":[{"name":"Work","path":")" + work_pack.string() + R"("}],"futureKey":[1,2.5]})");
  write_bytes(previous() / "snippets.json", kPreviousLibrary);
  write_bytes(work_pack, R"({"name":"Work","prompts":[]})");

  const auto result = run();

  EXPECT_EQ(result, (StartupMigrations{.moved = true, .first_run = false, .pinned = true}));
  EXPECT_FALSE(fs::exists(previous()));
  EXPECT_EQ(entries(current()), (std::vector<std::string>{"config.json", "packs", "snippets.json"}));
  EXPECT_EQ(read_bytes(current() / "packs" / "work.json"), R"({"name":"Work","prompts":[]})");
  EXPECT_EQ(read_bytes(current() / "snippets.json"), kPreviousLibrary);  // no merge over it
  // Rebased into the packs folder, and the hotkey the user had (the old default) kept.
  EXPECT_EQ(read_bytes(current() / "config.json"), R"({
  "hotkey": "ctrl+shift+v",
  "packs": [
    {
      "name": "Work",
      "locked": false,
      "path": "work.json"
    }
  ],
  "packsArranged": false,
  "theme": "system",
  "palette": "instrument",
  "density": "comfortable",
  "scale": "100",
  "font": "system",
  "codeFont": "cascadia",
  "popupSeen": false,
  "popupWidth": 0.0,
  "popupHeight": 0.0,
  "updateCheck": true,
  "updateNotified": ""
})");
  EXPECT_EQ(read_bytes(oldest() / "config.json"), kOldestConfig);
  EXPECT_EQ(read_bytes(oldest() / "snippets.json"), kOldestLibrary);
  EXPECT_EQ(pack_checks_, 1);
  EXPECT_TRUE(autostart_.calls().empty());
  EXPECT_EQ(store::library_revision(app_), 0u);
  EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
  EXPECT_TRUE(events_.empty());
}

// moved, not pinned: the settings file could not be written, so it is locked; the
// library came over and stays writable.
TEST_F(StartupMigrationsTest, PinThatCannotWriteLocksTheSettingsOnly) {
  write_bytes(oldest() / "snippets.json", kOldestLibrary);
  write_bytes(previous() / "snippets.json", kPreviousLibrary);
  // The temporary file of config.json cannot be created where a folder has its name.
  fs::create_directories(current() / "config.json.tmp");

  const auto result = run();

  EXPECT_EQ(result, (StartupMigrations{.moved = true, .pinned = false, .config_locked = true}));
  EXPECT_FALSE(fs::exists(previous()));
  EXPECT_EQ(read_bytes(current() / "snippets.json"), kPreviousLibrary);
  EXPECT_FALSE(fs::exists(current() / "config.json"));
  EXPECT_EQ(pack_checks_, 0);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "WARN vellumo_lib::migrations: couldn't pin the old default hotkey into config.json: " +
                          store::os_error_text(EISDIR),
                      std::string(kConfigLeftAlone),
                  }));

  apply_locks(result);
  EXPECT_EQ(store::save_config(app_, store::default_config()).error(), store::kConfigLockedSentence);
  EXPECT_TRUE(store::save_library(app_, {}).has_value());
}

// Move failed, the current folder already has its own library: settings locked only.
TEST_F(StartupMigrationsTest, FailedMoveWithTheLibraryAlreadyHereLocksTheSettingsOnly) {
  lay_out_oldest();
  write_bytes(previous() / "config.json", R"({"hotkey":"f2"})");
  write_bytes(previous() / "snippets.json", kPreviousLibrary);
  write_bytes(current() / "snippets.json", kCurrentLibrary);
  store::ScopedFileCalls busy(
      failing_moves([](std::string_view from) { return from.ends_with("/config.json"); }, EBUSY));

  const auto result = run();

  EXPECT_EQ(result, (StartupMigrations{.moved = false, .pinned = false, .config_locked = true}));
  // The colliding library stayed behind, the settings could not move.
  EXPECT_EQ(entries(previous()), (std::vector<std::string>{"config.json", "snippets.json"}));
  EXPECT_EQ(entries(current()), (std::vector<std::string>{"snippets.json"}));
  EXPECT_EQ(read_bytes(current() / "snippets.json"), kCurrentLibrary);
  // After a failed move nothing of the oldest folder is brought over either.
  EXPECT_FALSE(fs::exists(current() / "config.json"));
  EXPECT_EQ(pack_checks_, 0);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "WARN vellumo_lib::store: data-dir-move-failed: " + move_failed_notice(EBUSY),
                      std::string(kMoveFailedPin),
                      std::string(kConfigLeftAlone),
                  }));
  EXPECT_EQ(store::take_notices(app_),
            (std::vector<state::Notice>{{"data-dir-move-failed", move_failed_notice(EBUSY)}}));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_TRUE(events_[0].starts_with("notice {\"kind\":\"data-dir-move-failed\""));

  apply_locks(result);
  EXPECT_EQ(store::save_config(app_, store::default_config()).error(), store::kConfigLockedSentence);
  EXPECT_TRUE(store::save_library(app_, {}).has_value());
}

// Move failed with the library still in the previous folder: both files locked, and
// the oldest library is not merged in front of it.
TEST_F(StartupMigrationsTest, FailedMoveOfTheLibraryLocksBothFiles) {
  lay_out_oldest();
  write_bytes(previous() / "snippets.json", kPreviousLibrary);
  write_bytes(current() / "config.json", R"({"hotkey":"f3"})");
  store::ScopedFileCalls busy(
      failing_moves([](std::string_view from) { return from.ends_with("/snippets.json"); }, EBUSY));

  const auto result = run();

  EXPECT_EQ(result,
            (StartupMigrations{.moved = false, .pinned = false, .config_locked = true, .library_locked = true}));
  EXPECT_EQ(entries(previous()), (std::vector<std::string>{"snippets.json"}));
  EXPECT_EQ(entries(current()), (std::vector<std::string>{"config.json"}));
  EXPECT_EQ(read_bytes(current() / "config.json"), R"({"hotkey":"f3"})");
  EXPECT_EQ(store::library_revision(app_), 0u);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "WARN vellumo_lib::store: data-dir-move-failed: " + move_failed_notice(EBUSY),
                      std::string(kMoveFailedPin),
                      std::string(kConfigLeftAlone),
                      std::string(kLibraryLeftBehind),
                  }));

  apply_locks(result);
  EXPECT_EQ(store::save_config(app_, store::default_config()).error(), store::kConfigLockedSentence);
  EXPECT_EQ(store::save_library(app_, {}).error(), store::kLibraryLockedSentence);
  EXPECT_FALSE(fs::exists(current() / "snippets.json"));
}

// No older data at all: a first run, which writes nothing and turns Start with login
// on for an installed build only.
TEST_F(StartupMigrationsTest, FirstRunWritesNothingAndTurnsAutostartOnWhenInstalled) {
  for (const auto& [kind, expect_enabled] : {std::pair{"deb", true}, std::pair{"", false}}) {
    SCOPED_TRACE(kind);
    fs::remove_all(current());
    autostart_.set_enabled(false);
    set_installer_kind(kind);

    const auto result = run();

    EXPECT_EQ(result, (StartupMigrations{.moved = true, .first_run = true, .pinned = true}));
    EXPECT_TRUE(entries(current()).empty());
    EXPECT_EQ(autostart_.enabled(), expect_enabled);
    EXPECT_EQ(pack_checks_, 1);
    pack_checks_ = 0;
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(store::load_config(app_)->hotkey, "ctrl+alt+v");
  }
}

// The first version's data alone: merged after the seed library, not a first run.
TEST_F(StartupMigrationsTest, OldestFolderAloneIsMergedAndIsNoFirstRun) {
  lay_out_oldest();
  set_installer_kind("deb");

  const auto result = run();

  EXPECT_EQ(result, (StartupMigrations{.moved = true, .first_run = false, .pinned = true}));
  EXPECT_EQ(read_bytes(current() / "config.json"), kOldestConfig);  // has a hotkey: not pinned over
  EXPECT_EQ(store::library_revision(app_), 1u);
  EXPECT_TRUE(autostart_.calls().empty());
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace vellumo::migrations::testing
