// The manager on a desktop: prompts made and changed in its page with the keyboard
// reach the popup, and Quit from the tray menu, activated as a panel activates it over
// D-Bus, ends the program once the manager has saved its last edit. The tray icon
// reaches the panel's watcher even when the watcher answers before the icon has its
// session bus. Where nothing shows the tray icon, `vellumo --quit` ends the program the
// same way.
#include <gtest/gtest.h>

#include <algorithm>

#include "acceptance/primary_selection.hpp"
#include "acceptance/program.hpp"
#include "acceptance/tray_host.hpp"

namespace vellumo::testing {
namespace {

using std::chrono::seconds;

constexpr std::string_view kNoTray = "The tray icon can't show on this desktop";

// Whether a thread of the process has this name (as the program's spawner names them).
bool has_thread(pid_t pid, std::string_view name) {
  std::error_code ec;
  for (const auto& task : acceptance_fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string comm = read_file(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) return true;
  }
  return false;
}

// The prompt with this title in snippets.json, once it holds `text` and `auto_enter`.
bool saved_as(const std::optional<store::Library>& library, const std::string& title, const std::string& text,
              bool auto_enter) {
  if (!library) return false;
  return std::ranges::any_of(*library, [&](const store::Snippet& s) {
    return s.title == title && s.text == text && s.auto_enter == auto_enter;
  });
}

// A prompt made in the manager (title, Tab, text, Tab to the Auto enter switch and
// Space) is pasted by the popup's next summon and entered; its text changed in the
// manager is what the summon after that pastes.
TEST_F(Program, APromptMadeAndChangedInTheManagerReachesThePopup) {
  TextClient client;
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";
  const Window manager = open_manager(app);
  ASSERT_NE(manager, 0u);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_TRUE(new_prompt_in_manager()) << "Ctrl+N in the manager saved no new prompt, or its editor never selected its title";

  const std::string title = "Zebra standup";
  for (const auto& step : std::vector<std::vector<std::string>>{
           {"type", "--delay", "30", title}, {"key", "Tab"}, {"type", "--delay", "30", "Standup: all green"},
           {"key", "Tab"}, {"key", "space"}}) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), step.begin(), step.end());
    ASSERT_EQ(XvfbSession::run(args), 0);
  }
  ASSERT_TRUE(XInspector::wait_for([&] { return saved_as(library_on_disk(), title, "Standup: all green", true); },
                                   kDeadline))
      << "the new auto-enter prompt was not saved";

  ASSERT_TRUE(summon_over(client, app, popup, /*others_may_show=*/true));
  auto field = pick(client, popup, "zebra standup");
  ASSERT_TRUE(field) << "nothing arrived in the text client";
  EXPECT_EQ(*field, "Standup: all green");
  EXPECT_TRUE(client.output().wait_for("ENTER", kDeadline)) << "no Enter after the auto-enter prompt's paste";

  // Back in the manager, whose editor still holds the prompt (the focus on its
  // switch): Shift+Tab to the text, which is typed over.
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(manager)}), 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Tab", "ctrl+a"}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "Standup: one red"}), 0);
  ASSERT_TRUE(
      XInspector::wait_for([&] { return saved_as(library_on_disk(), title, "Standup: one red", true); }, kDeadline))
      << "the changed text was not saved";

  ASSERT_TRUE(summon_over(client, app, popup, /*others_may_show=*/true));
  field = pick(client, popup, "zebra standup");
  ASSERT_TRUE(field) << "nothing arrived in the text client";
  EXPECT_EQ(*field, "Standup: all greenStandup: one red");
  EXPECT_TRUE(client.output().wait_for("ENTER", kDeadline));
}

// The program started hidden beside a tray host on a session bus of its own, with its
// manager in front on a new prompt whose title is selected for typing.
class TrayProgram : public Program {
 protected:
  // Fails the test (and returns 0) at the first step that did not happen.
  Window start_on_new_prompt(TrayHost& tray, pid_t& app) {
    app = start({"--hidden"});
    EXPECT_GT(app, 0);
    if (app <= 0 || wait_window("popup", app) == 0) return 0;
    if (!tray.wait_for_item(kDeadline)) {
      ADD_FAILURE() << "the tray icon never registered with the watcher";
      return 0;
    }
    const Window manager = open_manager(app);
    if (manager == 0 || !XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline)) {
      ADD_FAILURE() << "the manager did not come to the front";
      return 0;
    }
    if (!new_prompt_in_manager()) {
      ADD_FAILURE() << "Ctrl+N in the manager saved no new prompt, or its editor never selected its title";
      return 0;
    }
    return manager;
  }
};

// Quit in the tray menu, clicked through a tray host on the session bus while the
// manager still holds an unsaved title: the manager saves it, the program exits 0, and
// none of its WebKit processes is left.
TEST_F(TrayProgram, QuitFromTheTrayMenuEndsTheProgramAfterTheManagerSavedItsEdit) {
  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();
  pid_t app = -1;
  ASSERT_NE(start_on_new_prompt(tray, app), 0u);

  const auto quit = tray.menu_item("Quit");
  ASSERT_TRUE(quit) << tray.error();
  const std::vector<pid_t> helpers = child_processes(app, "WebKit");
  EXPECT_FALSE(helpers.empty()) << "no WebKit process found under the program";

  // The title typed, then selected: once the selection is the whole title the page
  // has taken every key, and the editor saves it only 600 ms after the last one, so
  // Quit, clicked at once, finds the edit still waiting.
  const std::string title = "Saved on the way out";
  PrimarySelection primary;
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", title}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Home"}), 0);
  ASSERT_TRUE(primary.wait_for(title, kDeadline)) << "the page never selected the typed title";
  ASSERT_TRUE(tray.click(*quit)) << tray.error();

  EXPECT_EQ(wait_exit(app), 0) << "the program did not end after Quit";
  auto library = library_on_disk();
  ASSERT_TRUE(library);
  EXPECT_TRUE(std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == title; }))
      << "the manager's last edit is not on disk";
  for (const pid_t helper : helpers) {
    EXPECT_TRUE(XInspector::wait_for([&] { return !running(helper); }, kDeadline)) << "WebKit process " << helper;
  }
  EXPECT_EQ(read_file(data_folder() / "vellumo.log").find(kNoTray), std::string::npos)
      << "a desktop with a tray was told it has none";
}

// An edit typed while the data folder refuses the save (the save's temporary file
// cannot be made: its name is taken by a folder) is not lost at Quit: the tray's Quit
// finds it unsaved, and the program stays up with the manager in front saying why;
// `vellumo --quit` then ends 1, since the running copy did not end. Once the folder
// takes writes again, the tray's Quit saves the edit and the program ends.
TEST_F(TrayProgram, QuitKeepsTheProgramRunningWhileTheManagersEditCannotBeSaved) {
  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();
  pid_t app = -1;
  const Window manager = start_on_new_prompt(tray, app);
  ASSERT_NE(manager, 0u);
  const auto quit = tray.menu_item("Quit");
  ASSERT_TRUE(quit) << tray.error();

  const Path blocker = data_folder() / "snippets.json.tmp";
  acceptance_fs::create_directory(blocker);
  const std::string title = "Kept while the folder refused";
  PrimarySelection primary;
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", title}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Home"}), 0);
  ASSERT_TRUE(primary.wait_for(title, kDeadline)) << "the page never selected the typed title";

  ASSERT_TRUE(tray.click(*quit)) << tray.error();
  const std::string called_off = "the quit was called off: Vellumo didn't quit: an edit couldn't be saved (";
  ASSERT_TRUE(XInspector::wait_for(
      [&] { return read_file(data_folder() / "vellumo.log").find(called_off) != std::string::npos; }, kDeadline))
      << "the page did not call the quit off";
  EXPECT_TRUE(XInspector::wait_for([&] { return x_->viewable(manager); }, kDeadline))
      << "the manager is not in front to say why";

  // `vellumo --quit` waits for the running copy to end; it does not, so it ends 1.
  EXPECT_EQ(wait_exit(start({"--quit"})), 1);
  EXPECT_TRUE(running(app)) << "the program ended with an unsaved edit";
  auto library = library_on_disk();
  ASSERT_TRUE(library);
  EXPECT_FALSE(std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == title; }));

  acceptance_fs::remove(blocker);
  ASSERT_TRUE(tray.click(*quit)) << tray.error();
  EXPECT_EQ(wait_exit(app), 0) << "the program did not end after Quit";
  library = library_on_disk();
  ASSERT_TRUE(library);
  EXPECT_TRUE(std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == title; }))
      << "the edit typed while the folder refused is not on disk";
}

// On a desktop where nothing shows the tray icon (here not even a session bus), the
// program says so in a notice, and `vellumo --quit` ends it as the tray's Quit would:
// the manager saves the title still being typed, the program exits 0, and so does the
// launch that asked. With nothing running, `vellumo --quit` ends 1 with its sentence.
TEST_F(Program, QuitOnTheCommandLineEndsTheProgramAfterTheManagerSavedItsEdit) {
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  ASSERT_NE(wait_window("popup", app), 0u);
  const Window manager = open_manager(app);
  ASSERT_NE(manager, 0u);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_TRUE(new_prompt_in_manager()) << "Ctrl+N in the manager saved no new prompt, or its editor never selected its title";

  const std::string title = "Saved on the way out";
  PrimarySelection primary;
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", title}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Home"}), 0);
  ASSERT_TRUE(primary.wait_for(title, kDeadline)) << "the page never selected the typed title";
  // The notice comes once the tray icon's grace for a panel has passed; it goes to the
  // log as well as to the manager.
  EXPECT_TRUE(XInspector::wait_for(
      [&] { return read_file(data_folder() / "vellumo.log").find(kNoTray) != std::string::npos; }, kDeadline));
  const pid_t quit = start({"--quit"});

  EXPECT_EQ(wait_exit(quit), 0);
  EXPECT_EQ(wait_exit(app), 0) << "the program did not end after --quit";
  auto library = library_on_disk();
  ASSERT_TRUE(library);
  EXPECT_TRUE(std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == title; }))
      << "the manager's last edit is not on disk";

  const int alone = launches_;
  EXPECT_EQ(wait_exit(start({"--quit"})), 1);
  EXPECT_EQ(read_file(home_ / ("out-" + std::to_string(alone) + ".log")),
            "Vellumo isn't running, so there is nothing to quit\n");
  EXPECT_FALSE(acceptance_fs::exists(home_ / "runtime" / vellumo::identity::kIdentifier / "instance.socket"))
      << "--quit became the running program";
}

// At login the program can start before the panel: a watcher that comes while the
// program still waits for one gets the tray icon, and nothing says the tray can't show.
TEST_F(Program, APanelThatComesAMomentAfterTheProgramGetsTheIconAndNoNotice) {
  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return has_thread(app, "tray-host-wait"); }, kDeadline))
      << "the program did not wait for a tray host";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();
  ASSERT_TRUE(tray.wait_for_item(kDeadline)) << "the tray icon never registered with the late watcher";
  ASSERT_TRUE(XInspector::wait_for([&] { return !has_thread(app, "tray-host-wait"); }, kDeadline));
  EXPECT_EQ(read_file(data_folder() / "vellumo.log").find(kNoTray), std::string::npos)
      << "a desktop whose panel came within the grace was told it has no tray";
}

// The indicator looks for the watcher and asks for its session bus at once; here the
// bus comes a second late (the program loads a library that holds it back), after the
// watcher's answer.
TEST_F(Program, TheTrayIconRegistersWhenTheWatcherAnswersBeforeTheIconHasItsBus) {
  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();

  const Path held = home_ / "bus-held-back";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_before = asan ? asan : "";
  // The library loads ahead of the sanitizer's runtime, which would refuse that.
  setenv("ASAN_OPTIONS", (asan_before + ":verify_asan_link_order=0").c_str(), 1);
  setenv("LD_PRELOAD", VELLUMO_LATE_INDICATOR_BUS, 1);
  setenv("VELLUMO_LATE_BUS_MARKER", held.c_str(), 1);
  const pid_t app = start({"--hidden"});
  unsetenv("LD_PRELOAD");
  if (asan) {
    setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  ASSERT_GT(app, 0);

  ASSERT_TRUE(tray.wait_for_item(kDeadline)) << "the tray icon never registered with the watcher";
  EXPECT_TRUE(acceptance_fs::exists(held)) << "the indicator's session bus was not held back";
}

}  // namespace
}  // namespace vellumo::testing
