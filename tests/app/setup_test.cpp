// The set-up sequence on the simulated desktop and shell. The shell's trace shows the
// order of what reaches the windows and the pages (notices, the popup size, the tray);
// the log file shows the order of what was only logged.
#include "app/setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "app_fixture.hpp"
#include "commands/library_commands.hpp"
#include "hotkeys/hotkey_text.hpp"
#include "migrations/older_folders.hpp"
#include "packs/pack_file_format.hpp"
#include "store/config_store.hpp"
#include "store/file_calls.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/seed_library.hpp"
#include "update/update_service.hpp"

#include <sodium.h>
#include <atomic>
#include <thread>

#include "app/second_instance.hpp"
#include "json/writer.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace shell::modifier;

constexpr std::string_view kWorkLibrary = R"([{"id":"w-1","title":"Review","text":"Please review","pack":"Work"}])";
const std::vector<std::string> kProgram{"/usr/bin/vellumo"};

// The no-replace rename of every path ending in `suffix` fails with EBUSY, as when
// another program holds the file open.
store::FileCalls busy_moves(std::string suffix) {
  store::FileCalls calls = store::system_file_calls();
  auto real = calls.rename_noreplace;
  calls.rename_noreplace = [suffix = std::move(suffix), real](const char* from, const char* to) {
    if (std::string_view(from).ends_with(suffix)) {
      errno = EBUSY;
      return -1;
    }
    return real(from, to);
  };
  return calls;
}

class SetupTest : public AppFixture {
 protected:
  std::vector<shell::Hotkey> registered() { return sim_.hotkeys().registered(); }
  std::vector<state::Notice> notices() {
    return state_.notices.with([](auto& q) { return q; });
  }
};

TEST_F(SetupTest, NormalStart) {
  write_bytes(data_dir() / "snippets.json", kWorkLibrary);
  write_bytes(data_dir() / "config.json",
             R"({"hotkey":"ctrl+shift+k","popupWidth":420,"popupHeight":610,"popupSeen":true})");

  ASSERT_TRUE(setup(app_, kProgram));

  EXPECT_THAT(sim_.trace(), ElementsAre("set_size popup 420x610", "create_tray tray"));
  EXPECT_EQ(desk_.spawner().pending_names(), std::vector<std::string>{"open-manager"});
  EXPECT_THAT(registered(), ElementsAre(shell::Hotkey{kControl | kShift, "KeyK"}));
  EXPECT_TRUE(state_.popup_seen.load());
  EXPECT_FALSE(state_.config_locked.load());
  EXPECT_FALSE(state_.library_locked.load());
  // The pack-file check ran: the library's pack has a file and a registry entry.
  EXPECT_TRUE(fs::exists(data_dir() / "packs" / "work.json"));
  EXPECT_EQ(store::load_config(app_)->packs.size(), 1u);
  EXPECT_EQ(desk_.foreground().watcher_count(), 1u);
  EXPECT_TRUE(desk_.session_end().installed());
  EXPECT_THAT(notices(), IsEmpty());

  // The log file exists for the user alone and holds nothing: nothing went wrong.
  struct stat st {};
  ASSERT_EQ(::stat((data_dir() / "vellumo.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  // The manager requested at the start opens once its thread runs.
  desk_.spawner().run_all();
  EXPECT_TRUE(*sim_.is_visible("main"));
}

// The stored theme reaches the toolkit at the start, before any page asks.
TEST_F(SetupTest, StartSetsTheToolkitsColorSchemeFromTheStoredTheme) {
  write_bytes(data_dir() / "config.json", R"({"theme":"dark"})");
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  EXPECT_EQ(sim_.color_scheme(), shell::ColorScheme::dark);
}

// A first start writes nothing of the built-in library to snippets.json, but its packs'
// files hold its prompts from the start, as a save would have written them.
TEST_F(SetupTest, AFirstStartWritesEveryPackFileWithItsPrompts) {
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  EXPECT_FALSE(fs::exists(data_dir() / "snippets.json"));
  const store::Library library = store::seed_library();
  const auto config = store::load_config(app_);
  ASSERT_TRUE(config);
  ASSERT_EQ(config->packs.size(), 2u);
  for (const store::PackMeta& pack : config->packs) {
    SCOPED_TRACE(pack.name);
    const auto entries = packs::pack_export_entries(library, pack.name);
    EXPECT_FALSE(entries.empty());
    EXPECT_EQ(read_bytes(data_dir() / "packs" / pack.path), packs::render_pack_file(pack.name, entries));
  }
}

// snippets.json cut short (a disk that filled up), or gone (a new machine with the pack
// files copied over), beside a pack file of 14 prompts: the start brings the library
// back, says so, and the first prompt added to the pack rewrites its file with all 15.
class DamagedLibraryStart : public SetupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedLibraryStart, KeepsThePromptsOfItsPackFilesThroughTheFirstAdd) {
  const bool missing = GetParam();
  store::Library library;
  for (int i = 1; i <= 14; ++i) {
    store::Snippet s;
    s.id = "mine-" + std::to_string(i);
    s.title = "Mine " + std::to_string(i);
    s.text = "Text " + std::to_string(i);
    s.pack = "My prompts";
    library.push_back(std::move(s));
  }
  const fs::path file = data_dir() / "packs" / "my-prompts.json";
  write_bytes(file, packs::render_pack_file("My prompts", packs::pack_export_entries(library, "My prompts")));
  write_bytes(data_dir() / "config.json", R"({"packs":[{"name":"My prompts","locked":false,"path":"my-prompts.json"}]})");
  const std::string whole = store::serialize_snippet_list(library);
  if (!missing) write_bytes(data_dir() / "snippets.json", whole.substr(0, whole.size() - 40));

  ASSERT_TRUE(setup(app_, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  const auto raised = notices();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].kind, "library-recovered");
  const std::string told =
      missing ? "your prompt library was built again from your pack files: 14 from " + file.string() + "."
              : "14 prompts came back: 13 read whole from the moved file and 1 from " + file.string() + ".";
  EXPECT_NE(raised[0].message.find(told), std::string::npos) << raised[0].message;

  store::Snippet added;
  added.id = "new-1";
  added.title = "Added after the start";
  added.text = "new";
  added.pack = "My prompts";
  ASSERT_TRUE(commands::add_snippet(app_, "main", added));
  library.push_back(added);
  EXPECT_EQ(read_bytes(file), packs::render_pack_file("My prompts", packs::pack_export_entries(library, "My prompts")));
}

INSTANTIATE_TEST_SUITE_P(CutShortOrMissing, DamagedLibraryStart, ::testing::Bool());

// Where nothing shows tray icons, the set-up says once how to open and quit instead;
// where something does, or a panel comes within the tray icon's grace (a program
// started at login before the panel), nothing is said. The program stopping within the
// grace says nothing either.
TEST_F(SetupTest, ADesktopWithoutATrayHostIsToldAboutOnceTheGraceHasPassed) {
  using namespace std::chrono_literals;
  const state::Notice told{"tray-missing",
                           "The tray icon can't show on this desktop: start Vellumo again to open it, or run "
                           "`vellumo --quit` to quit."};
  struct Case {
    std::string_view name;
    bool host_at_start;
    std::optional<std::chrono::milliseconds> host_after;
    bool stopped_within;
    bool notice;
  };
  const Case cases[] = {
      {"a tray host at start", true, std::nullopt, false, false},
      {"a panel 300 ms later", false, 300ms, false, false},
      {"a panel 4.5 s later", false, 4500ms, false, false},
      {"a panel 6 s later", false, 6000ms, false, true},
      {"no panel", false, std::nullopt, false, true},
      {"no panel, the program stops within the grace", false, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimApp world;
    world.sim.set_tray_host(c.host_at_start);
    platform::sim::VirtualClock& clock = world.desk.clock();
    if (c.host_after) clock.after(*c.host_after, [&world] { world.sim.set_tray_host(true); });
    ASSERT_TRUE(setup(world.app, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
    EXPECT_TRUE(world.shell.has_tray("tray"));
    auto queued = [&world] { return world.state.notices.with([](auto& q) { return q; }); };
    EXPECT_THAT(queued(), IsEmpty());  // never at once
    if (c.stopped_within) world.desk.spawner().stop_and_join();
    world.desk.spawner().run_all();
    clock.advance(10s);
    if (c.notice) {
      EXPECT_THAT(queued(), ElementsAre(told));
      const auto emitted = world.sim.emitted();
      EXPECT_EQ(std::count_if(emitted.begin(), emitted.end(), [](const auto& e) { return e.event == "notice"; }), 1);
    } else {
      EXPECT_THAT(queued(), IsEmpty());
    }
    // The wait ends with the grace, whatever it found.
    EXPECT_LE(clock.total_waited(), std::chrono::nanoseconds(shell::kTrayHostGrace));
    EXPECT_EQ(world.desk.spawner().pending(), 0u);
  }
}

TEST_F(SetupTest, HiddenStartShowsNoManagerButHasTrayAndHotkey) {
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  EXPECT_EQ(desk_.spawner().pending(), 0u);
  EXPECT_EQ(state_.manager_generation.load(), 0u);
  EXPECT_TRUE(sim_.has_tray("tray"));
  EXPECT_THAT(registered(), ElementsAre(shell::Hotkey{kControl | kAlt, "KeyV"}));
}

// Only an argument that is exactly "--hidden" counts, wherever it stands.
TEST_F(SetupTest, TheHiddenArgumentIsMatchedWhole) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"vellumo", "--hidden"}, false},
      {{"vellumo", "x", "--hidden", "y"}, false},
      {{"--hidden"}, false},  // the program path counts too
      {{"vellumo"}, true},
      {{"vellumo", "--Hidden"}, true},
      {{"vellumo", "--hidden=1"}, true},
      {{"vellumo", "-hidden"}, true},
      {{"vellumo", "--hidden "}, true},
  };
  for (const auto& [args, shows] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    SimApp world;
    ASSERT_TRUE(setup(world.app, args));
    EXPECT_EQ(world.state.manager_generation.load(), shows ? 1u : 0u);
  }
}

// The migrations decide the save locks and where the hotkey text comes from. In the
// locked rows config.json has no hotkey, so the raw read gives the old default
// ctrl+shift+v where loading the settings would give ctrl+alt+v.
TEST_F(SetupTest, MigrationOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string_view>> previous_files, current_files;
    std::string busy_suffix;
    bool config_locked;
    bool library_locked;
    bool pack_file_check;
  };
  const Case cases[] = {
      {"moved, pinned",
       {{"snippets.json", kWorkLibrary}, {"config.json", R"({"theme":"dark"})"}},
       {},
       "",
       false,
       false,
       true},
      {"move failed, library still in the old folder",
       {{"snippets.json", kWorkLibrary}},
       {{"config.json", R"({"theme":"dark"})"}},
       "/snippets.json",
       true,
       true,
       false},
      {"move failed, library already here",
       {{"config.json", R"({"theme":"dark"})"}},
       {{"snippets.json", kWorkLibrary}},
       "/config.json",
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimApp world;
    const fs::path current = store::data_dir(world.app);
    const fs::path previous = migrations::previous_data_dir(world.app);
    for (const auto& [name, bytes] : c.previous_files) write_bytes(previous / name, bytes);
    for (const auto& [name, bytes] : c.current_files) write_bytes(current / name, bytes);
    std::optional<store::ScopedFileCalls> busy;
    if (!c.busy_suffix.empty()) busy.emplace(busy_moves(c.busy_suffix));

    ASSERT_TRUE(setup(world.app, std::vector<std::string>{"vellumo", "--hidden"}));
    busy.reset();

    EXPECT_EQ(world.state.config_locked.load(), c.config_locked);
    EXPECT_EQ(world.state.library_locked.load(), c.library_locked);
    EXPECT_THAT(world.sim.hotkeys().registered(), ElementsAre(shell::Hotkey{kControl | kShift, "KeyV"}));
    EXPECT_EQ(fs::exists(current / "packs" / "work.json"), c.pack_file_check);

    std::vector<std::string> trace{"create_tray tray"};
    std::vector<std::string> log;
    if (c.config_locked) {
      const std::string notice = "Couldn't move the library from " + previous.string() + " to " + current.string() +
                                 " (" + store::os_error_text(EBUSY) +
                                 "). It is still in the old folder \u2014 copy its contents over by hand.";
      trace.insert(trace.begin(), "emit notice");
      log = {"[WARN][vellumo_lib::store] data-dir-move-failed: " + notice,
             "[WARN][vellumo_lib::migrations] the data folder move failed; leaving config.json alone this launch",
             "[WARN][vellumo_lib] config.json is left alone this launch; settings can't be saved until a restart"};
    }
    if (c.library_locked)
      log.push_back("[WARN][vellumo_lib] the library is still in the old folder; nothing is saved here this launch");
    EXPECT_EQ(world.sim.trace(), trace);
    EXPECT_EQ(log_file_records(world.app), log);
  }
}

// Every step that can fail without stopping the start fails here; the log file and
// the shell's trace show the steps in their order: manager, migrations and save
// locks, hotkey (from the raw text while config.json is locked), popup size, tray,
// foreground following. Set-up completes.
TEST_F(SetupTest, StepOrderWithEveryFailureThatDoesNotStopTheStart) {
  const fs::path previous = migrations::previous_data_dir(app_);
  write_bytes(previous / "snippets.json", kWorkLibrary);
  write_bytes(data_dir() / "config.json", R"({"hotkey":"ctrl+alt+k","popupWidth":300,"popupHeight":300})");
  store::ScopedFileCalls busy(busy_moves("/snippets.json"));
  desk_.spawner().fail_spawns(1);
  sim_.hotkeys().refuse(shell::Hotkey{kControl | kAlt, "KeyK"}, "BadAccess");
  desk_.foreground().fail_watch(true);
  desk_.session_end().fail_install(true);

  ASSERT_TRUE(setup(app_, kProgram));

  EXPECT_THAT(sim_.trace(), ElementsAre("emit notice", "emit notice", "set_size popup 300x300", "create_tray tray"));
  const std::string move_failed = "Couldn't move the library from " + previous.string() + " to " + data_dir().string() +
                                  " (" + store::os_error_text(EBUSY) +
                                  "). It is still in the old folder \u2014 copy its contents over by hand.";
  const std::string hotkey_failed = hotkeys::hotkey_failed_message("ctrl+alt+k", "BadAccess");
  EXPECT_THAT(
      log_file_records(app_),
      ElementsAre("[WARN][vellumo_lib] couldn't open the manager: no thread could be started for it",
                  "[WARN][vellumo_lib::store] data-dir-move-failed: " + move_failed,
                  "[WARN][vellumo_lib::migrations] the data folder move failed; leaving config.json alone this launch",
                  "[WARN][vellumo_lib] config.json is left alone this launch; settings can't be saved until a restart",
                  "[WARN][vellumo_lib] the library is still in the old folder; nothing is saved here this launch",
                  "[WARN][vellumo_lib::store] hotkey-failed: " + hotkey_failed,
                  "[WARN][vellumo_lib] couldn't follow the foreground window; a kept-open popup pastes where it "
                  "was summoned"));
  EXPECT_THAT(notices(), ElementsAre(state::Notice{"data-dir-move-failed", move_failed},
                                     state::Notice{"hotkey-failed", hotkey_failed}));
  EXPECT_THAT(registered(), IsEmpty());
  EXPECT_TRUE(state_.config_locked.load());
  EXPECT_TRUE(state_.library_locked.load());
  EXPECT_FALSE(state_.opening_manager.load());  // the next request may try again
}

TEST_F(SetupTest, TheHotkeyTextAsReadGoesToTheLayoutCheck) {
  desk_.layouts().add_layout({0x4070407, "German", std::nullopt, std::nullopt});
  desk_.layouts().set_char(0x4070407, 'Q', false, "@");
  desk_.layouts().set_char(0x4070407, 'V', false, "\u201E");

  // A text without a modifier registers the default, and the check looks at the text.
  write_bytes(data_dir() / "config.json", R"({"hotkey":"q"})");
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"vellumo", "--hidden"}));
  EXPECT_THAT(registered(), ElementsAre(shell::Hotkey{kControl | kAlt, "KeyV"}));
  EXPECT_THAT(notices(), IsEmpty());

  SimApp world;
  world.desk.layouts().add_layout({0x4070407, "German", std::nullopt, std::nullopt});
  world.desk.layouts().set_char(0x4070407, 'Q', false, "@");
  write_bytes(store::data_dir(world.app) / "config.json", R"({"hotkey":"ctrl+alt+q"})");
  ASSERT_TRUE(setup(world.app, std::vector<std::string>{"vellumo", "--hidden"}));
  const auto raised = world.state.notices.with([](auto& q) { return q; });
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].kind, "hotkey-layout");
}

TEST_F(SetupTest, PopupSizeIsRestoredFromTwoHundredUp) {
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"popupWidth":200,"popupHeight":200})", true},
      {R"({"popupWidth":199.9,"popupHeight":640})", false},
      {R"({"popupWidth":640,"popupHeight":199.9})", false},
      {R"({})", false},
  };
  for (const auto& [config, restored] : cases) {
    SCOPED_TRACE(config);
    SimApp world;
    write_bytes(store::data_dir(world.app) / "config.json", config);
    ASSERT_TRUE(setup(world.app, std::vector<std::string>{"vellumo", "--hidden"}));
    const auto trace = world.sim.trace();
    EXPECT_EQ(std::ranges::count_if(trace, [](const std::string& e) { return e.starts_with("set_size popup"); }),
              restored ? 1 : 0);
  }
}

TEST_F(SetupTest, ALogFileThatCannotStartIsReportedOnStandardError) {
  fs::create_directories(data_dir() / "vellumo.log");  // a folder where the file should be
  ::testing::internal::CaptureStderr();
  const auto done = setup(app_, std::vector<std::string>{"vellumo", "--hidden"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done);
  EXPECT_EQ(err, "[vellumo] couldn't start the log file: " + (data_dir() / "vellumo.log").string() + ": " +
                     std::strerror(EISDIR) + "\n");
  EXPECT_TRUE(sim_.has_tray("tray"));
}

TEST_F(SetupTest, ATrayThatCannotBeCreatedEndsTheSetUp) {
  sim_.fail("create_tray", "tray", "no notification area");
  const auto done = setup(app_, kProgram);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "no notification area");
  EXPECT_EQ(sim_.trace().back(), "create_tray tray failed");
  EXPECT_EQ(desk_.foreground().watcher_count(), 0u);
  EXPECT_FALSE(desk_.session_end().installed());
}

// The session end asks the manager page to flush and waits for its answer, pumping
// the main loop: an answer after 300 ms ends the wait within one more slice.
TEST_F(SetupTest, SessionEndWaitsForTheManagersAnswer) {
  ASSERT_TRUE(setup(app_, kProgram));
  desk_.spawner().run_all();             // the manager is built
  state_.quit_acknowledged.store(true);  // left from an earlier query
  desk_.clock().after(std::chrono::milliseconds(300), [this] {
    EXPECT_TRUE(state_.session_ending.load());
    state_.quit_acknowledged.store(true);  // what the page's quit_now does now
  });
  const auto start = desk_.clock().now();

  EXPECT_EQ(desk_.session_end().query_end(), platform::SessionEndAnswer::MayEnd);

  EXPECT_LE(desk_.clock().now() - start, std::chrono::milliseconds(350));
  EXPECT_GE(desk_.clock().now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(sim_.emitted().back().event, "quit-requested");
  EXPECT_TRUE(state_.session_ending.load());
  EXPECT_FALSE(sim_.exit_code());  // the program does not end by itself here
}

TEST_F(SetupTest, SessionEndWithoutAManagerDoesNotWait) {
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"vellumo", "--hidden"}));
  const auto start = desk_.clock().now();
  EXPECT_EQ(desk_.session_end().query_end(), platform::SessionEndAnswer::MayEnd);
  EXPECT_EQ(desk_.clock().now(), start);
  EXPECT_TRUE(state_.session_ending.load());
  EXPECT_FALSE(state_.quit_acknowledged.load());
}

}  // namespace
}  // namespace vellumo::app::testing

namespace vellumo::app::testing {
namespace {

// A minisign public-key file of the right shape (the key itself is never used here).
std::string public_key_file() {
  std::string key = "Ed";
  key.append(8 + 32, '\x07');
  std::string b64(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);
  return "untrusted comment: minisign public key\n" + b64 + "\n";
}

TEST_F(SetupTest, TheUpdaterRegistersOnlyWithSettingsAndReleasesWindowsAndHotkeyBeforeExit) {
  ASSERT_TRUE(setup(app_, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  EXPECT_EQ(state_.updater, nullptr) << "a build without a public key has no updater";
  EXPECT_EQ(desk_.spawner().pending(), 0u);
  EXPECT_THAT(log_, IsEmpty());

  auto registry = std::make_shared<platform::sim::SimInstanceRegistry>();
  SimApp other({}, registry);
  auto settings = context::make_updater_settings("https://releases.example/vellumo/latest.json", public_key_file());
  ASSERT_TRUE(settings) << settings.error();
  other.context.updater = *settings;
  ASSERT_EQ(other.desk.single_instance().claim("app.vellumo.desktop", "", {}), platform::InstanceRole::First);
  ASSERT_TRUE(setup(other.app, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  ASSERT_NE(other.state.updater, nullptr);
  EXPECT_EQ(other.desk.spawner().pending_names(), std::vector<std::string>{"update-checker"});
  EXPECT_EQ(other.state.updater->install_options().launch_args, std::vector<std::string>{"--hidden"});
  EXPECT_EQ(other.state.updater->updater().options().endpoints,
            std::vector<std::string>{"https://releases.example/vellumo/latest.json"});
  // Quitting ends its requests: they look at the stop that ends the program's threads.
  EXPECT_EQ(other.state.updater->updater().options().stop, &other.desk.spawner().stop_signal());

  // A finding is offered in the tray; a notification's click opens the manager on it.
  other.state.updater->hooks().offer_in_tray("0.3.0");
  std::vector<std::string> items;
  const auto tray = other.sim.tray("tray");
  for (const auto& item : tray->menu.items) items.push_back(item.text);
  EXPECT_EQ(items, (std::vector<std::string>{"Open Vellumo", "Update to 0.3.0", "Quit"}));
  other.state.updater->hooks().open_manager(store::UpdateInfo{"0.3.0", "Fixes"});
  // (Its build thread is not run here: the checker queued before it never ends.)
  EXPECT_EQ(other.desk.spawner().pending_names(), (std::vector<std::string>{"update-checker", "open-manager"}));

  ASSERT_EQ(other.sim.hotkeys().registered().size(), 1u);
  // The hook runs on the installing thread and waits for the main thread's release.
  std::thread installing([&] { other.state.updater->hooks().before_exit(); });
  while (other.sim.posted_pending() == 0) std::this_thread::yield();
  other.sim.run_posted();
  installing.join();
  EXPECT_FALSE(other.sim.has_window("popup"));
  // This copy ends only once the new one's set-up has registered the hotkey, which
  // it could not while this one held it.
  EXPECT_THAT(other.sim.hotkeys().registered(), IsEmpty());
}

// A copy installed by the system's package manager is updated there: with the same
// release feed and key it checks nothing and offers nothing, as a build without them.
TEST_F(SetupTest, APackagedCopyRunsNoUpdaterAndOffersNothing) {
  auto settings = context::make_updater_settings("https://releases.example/vellumo/latest.json", public_key_file());
  ASSERT_TRUE(settings) << settings.error();
  for (std::string kind : {"deb", "rpm"}) {
    state::Identity identity;
    identity.installer_kind = kind;
    SimApp copy(identity);
    copy.context.updater = *settings;
    ASSERT_TRUE(setup(copy.app, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
    EXPECT_EQ(copy.state.updater, nullptr) << kind;
    EXPECT_EQ(copy.desk.spawner().pending(), 0u) << kind << ": no checker thread";
    std::vector<std::string> items;
    const auto tray = copy.sim.tray("tray");
    ASSERT_TRUE(tray) << kind;
    for (const auto& item : tray->menu.items) items.push_back(item.text);
    EXPECT_EQ(items, (std::vector<std::string>{"Open Vellumo", "Quit"})) << kind;

    // Asked from the settings page, the check says where the copy is updated.
    auto checked = copy.sim.invoke("main", "check_for_updates");
    copy.desk.spawner().run_all();
    ASSERT_TRUE(checked->result) << kind;
    EXPECT_EQ(*checked->result, shell::CommandResult(std::unexpected(json::Value(
                                    "This copy of Vellumo was installed by the system's package manager; update it there."))))
        << kind;
    auto state = copy.sim.invoke("main", "get_update_state");
    ASSERT_TRUE(state->result && *state->result) << kind;
    EXPECT_EQ(json::write(**state->result, json::Style::compact), R"({"autoCheck":true,"available":null})") << kind;
    // The tray's update id, were it chosen, opens the manager without the offer.
    copy.sim.tray_menu_click("tray", "update");
    copy.desk.spawner().run_all();
    EXPECT_EQ(copy.sim.find_window("main")->scripts[0].source, "window.__VELLUMO_OPENING__ = {};") << kind;
    for (const auto& e : copy.sim.emitted()) EXPECT_NE(e.event, "update-offer") << kind;
  }
}

// An update's new executable that did not start: the installing thread runs the
// hooks (`between` after the release), this thread stands in for the main thread.
void fail_the_new_copys_start(SimApp& running, const std::function<void()>& between = [] {}) {
  std::atomic<bool> done{false};
  std::thread installing([&] {
    running.state.updater->hooks().before_exit();
    between();
    running.state.updater->hooks().after_failed_start("Exec format error (os error 8)");
    done = true;
  });
  while (!done) {
    running.sim.run_posted();
    std::this_thread::yield();
  }
  installing.join();
}

// The new executable did not start after the windows and the hotkey were released
// and the identifier handed on: the running copy takes them back. A later launch reaches it, the hotkey summons the
// popup, and the manager opens with the failure among its notices.
TEST_F(SetupTest, AFailedStartAfterTheReleaseLeavesTheProgramReachableAndWhole) {
  auto registry = std::make_shared<platform::sim::SimInstanceRegistry>();
  SimApp running({}, registry);
  auto settings = context::make_updater_settings("https://releases.example/vellumo/latest.json", public_key_file());
  ASSERT_TRUE(settings) << settings.error();
  running.context.updater = *settings;
  // As the program's start claims it: its launches reach the program.
  ASSERT_EQ(running.desk.single_instance().claim("app.vellumo.desktop", "",
                                                 [&](std::string m) { on_instance_message(running.app, m); }),
            platform::InstanceRole::First);
  ASSERT_TRUE(setup(running.app, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  ASSERT_NE(running.state.updater, nullptr);
  write_bytes(store::data_dir(running.app) / "config.json", R"({"popupWidth": 480, "popupHeight": 360})");

  fail_the_new_copys_start(running);

  platform::sim::SimDesktop later(registry);
  EXPECT_EQ(later.single_instance().claim("app.vellumo.desktop", encode_instance_message("/home/u", kProgram), {}),
            platform::InstanceRole::HandedOver)
      << "a later launch reaches the running copy";
  EXPECT_EQ(running.state.manager_generation.load(), 2u) << "the failure's manager, then the later launch's";
  EXPECT_THAT(running.desk.spawner().pending_names(), ElementsAre("update-checker", "open-manager"));

  ASSERT_TRUE(running.sim.has_window("popup"));
  EXPECT_EQ(running.sim.inner_size("popup"), (shell::PhysicalSize{480, 360}));
  EXPECT_EQ(running.sim.hotkeys().registered(), std::vector<shell::Hotkey>{*shell::parse_hotkey_text("ctrl+alt+v")});
  running.sim.hotkeys().press(*shell::parse_hotkey_text("ctrl+alt+v"));
  EXPECT_TRUE(*running.sim.is_visible("popup")) << "the hotkey summons the popup again";

  const auto queued = running.state.notices.with([](auto& q) { return q; });
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].kind, "update-failed");
  EXPECT_EQ(queued[0].message, "Couldn't install the update: Exec format error (os error 8)");
}

// The hotkey could not be taken back after a failed start (another program took it
// meanwhile): its notice names it as the user knows it, not by the key's code.
TEST_F(SetupTest, AHotkeyNotTakenBackAfterAFailedStartIsNamedByItsLabel) {
  SimApp running;
  auto settings = context::make_updater_settings("https://releases.example/vellumo/latest.json", public_key_file());
  ASSERT_TRUE(settings) << settings.error();
  running.context.updater = *settings;
  ASSERT_TRUE(setup(running.app, std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}));
  ASSERT_NE(running.state.updater, nullptr);
  fail_the_new_copys_start(running, [&] { running.sim.hotkeys().refuse(*shell::parse_hotkey_text("ctrl+alt+v"), "BadAccess"); });

  const auto queued = running.state.notices.with([](auto& q) { return q; });
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].kind, "hotkey-failed");
  EXPECT_EQ(queued[0].message, hotkeys::hotkey_failed_message("Ctrl+Alt+V", "BadAccess"));
}

}  // namespace
}  // namespace vellumo::app::testing
