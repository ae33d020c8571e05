// The five update commands as the pages call them, through the real command
// handler: check_for_updates and install_update run as tasks; the settings are
// real files in a temporary data folder.
#include "store/config_store.hpp"
#include "update_fixture.hpp"

namespace vellumo::update::testing {
namespace {

using commands::testing::compact;

// Drives the update commands against a loopback feed and checks what each leaves behind: the
// reply, the recorded hook calls, the settings and the log. Checking and installing are answered
// only after their queued task has run, while the settings commands answer at once. An updater
// must be registered and a check must find a release before an install has something to work on;
// that found release is the state the tests follow from call to call.
class UpdateCommandsTest : public UpdateTest {
 protected:
  // A task command's answer, once its thread (run here) has answered.
  shell::CommandResult run_task(std::string_view name) {
    auto made = sim.shell.invoke("main", name, json::Object{});
    EXPECT_FALSE(made->result.has_value()) << name << " answered before its task ran";
    // The task runs on this thread, so the result can be read straight after without waiting.
    sim.desk.spawner().run_all();
    EXPECT_TRUE(made->result.has_value()) << name;
    // A task that never answered yields the text "no answer", so the caller's comparison fails
    // instead of an empty optional being read.
    return made->result.value_or(shell::CommandResult(json::Value("no answer")));
  }
  // Dereferences the loaded settings unchecked, so call it only while the settings file can be
  // read.
  std::string notified() { return store::load_config(sim.app)->update_notified; }
};

TEST_F(UpdateCommandsTest, CheckForUpdatesRepliesRecordsAndOffersButNeverNotifies) {
  // Status 204 means no release is on offer: the reply is null and no hook is called.
  serve_feed("", 204);
  register_updater();
  EXPECT_EQ(compact(*run_task("check_for_updates")), "null");
  EXPECT_EQ(calls(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(config_file())) << "nothing written";

  serve_feed(feed("0.3.0", "linux-x86_64", "https://h/v.bin", "c2ln", "- fixes\\n- more"));
  // The second round shows that a version already recorded is still offered in the tray, hence two
  // identical calls below.
  for (int i = 0; i < 2; ++i) {
    auto found = run_task("check_for_updates");
    ASSERT_TRUE(found);
    EXPECT_EQ(compact(*found), R"({"notes":"- fixes\n- more","version":"0.3.0"})");
    EXPECT_EQ(notified(), "0.3.0") << "written again when already recorded";
  }
  EXPECT_EQ(calls(), (std::vector<std::string>{"tray:0.3.0", "tray:0.3.0"}));
  EXPECT_TRUE(sim.desk.toasts().shown().empty());
  EXPECT_EQ(compact(ok("main", "get_update_state")),
            R"({"autoCheck":true,"available":{"notes":"- fixes\n- more","version":"0.3.0"}})");

  // The newest handler for a path wins, so this replaces the good feed. The status is 200, so the
  // broken body reaches the parser, and its error is both the reply and the last log line.
  serve_feed("{", 200);
  auto failed = run_task("check_for_updates");
  ASSERT_FALSE(failed);
  EXPECT_EQ(compact(failed.error()), R"("EOF while parsing an object at line 1 column 1")");
  EXPECT_EQ(log.lines().back(), "WARN|vellumo_lib::update|update check failed: EOF while parsing an object at line 1 column 1");
}

TEST_F(UpdateCommandsTest, SettingsCommandsReadAndWriteConfig) {
  EXPECT_EQ(compact(ok("main", "get_update_state")), R"({"autoCheck":true,"available":null})") << "no updater";
  register_updater();
  EXPECT_EQ(compact(ok("main", "get_update_state")), R"({"autoCheck":true,"available":null})") << "before any check";

  EXPECT_EQ(compact(ok("main", "set_update_check", R"({"enabled":false})")), "null");
  EXPECT_EQ(compact(ok("main", "get_update_state")), R"({"autoCheck":false,"available":null})");
  // The dismissed version is stored as given, even when empty or not a version. The values carry
  // their JSON quotes so they can be pasted into the arguments and compared with the quoted
  // setting.
  for (std::string_view version : {R"("")", R"("not a version")", R"("0.3.0")"}) {
    EXPECT_EQ(compact(ok("main", "dismiss_update", std::string(R"({"version":)") + std::string(version) + "}")), "null");
    EXPECT_EQ("\"" + notified() + "\"", version);
  }
  EXPECT_EQ(compact(refused("main", "set_update_check", R"({"enabled":"yes"})")),
            R"("invalid args `enabled` for command `set_update_check`: invalid type: string \"yes\", expected a boolean")");

  // With this flag set, both writing commands refuse even valid arguments.
  sim.state.config_locked.store(true);
  const std::string kLocked =
      R"("settings can't be saved this launch, because config.json couldn't be prepared at startup. Restart Vellumo to try again.")";
  EXPECT_EQ(compact(refused("main", "dismiss_update", R"({"version":"0.4.0"})")), kLocked);
  EXPECT_EQ(compact(refused("main", "set_update_check", R"({"enabled":true})")), kLocked);

  // An unreadable settings file: its read error.
  sim.state.config_locked.store(false);
  // The file has to go first, since a folder cannot be created over it. A folder at that path then
  // makes reading fail.
  fs::remove(config_file());
  fs::create_directories(config_file());
  const std::string unreadable = compact(refused("main", "get_update_state"));
  // Searching backwards from position 0 tests for a prefix only; the text after the path is left
  // open.
  EXPECT_EQ(unreadable.rfind("\"" + config_file().string() + ": ", 0), 0u) << unreadable;
  // Dismissing meets the same read error, so it loads the settings before changing them.
  EXPECT_EQ(compact(refused("main", "dismiss_update", R"({"version":"1"})")), unreadable);
}

TEST_F(UpdateCommandsTest, InstallUpdateRepliesWithTheFailureAndLeavesTheUpdatePending) {
  EXPECT_EQ(compact(run_task("install_update").error()), R"("No update is waiting")");
  register_updater();
  write_bytes(folder.path() / "bin" / "vellumo", "old executable");
  // Only the download answers 404; the feed itself is served normally, so the check succeeds and
  // the install fails.
  server.on("/v.bin", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  serve_feed(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), "c2ln"));
  ASSERT_TRUE(run_task("check_for_updates"));
  EXPECT_EQ(compact(run_task("install_update").error()), R"("Download request failed with status: 404 Not Found")");
  // The release is still available after the failed download, so the install can be tried again
  // without a new check.
  EXPECT_EQ(compact(ok("main", "get_update_state")), R"({"autoCheck":true,"available":{"notes":"Fixes","version":"0.3.0"}})");
}

}  // namespace
}  // namespace vellumo::update::testing
