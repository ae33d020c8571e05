// The real vellumo executable on the GTK shell, seen from outside as a user and the
// window manager see it: started hidden, summoned and dismissed with the hotkey, and
// handed a second launch. Screenshots of both windows go to the build folder's
// desktop-screenshots.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "app/second_instance.hpp"
#include "desktop/shell_fixture.hpp"
#include "platform/x11/socket_single_instance.hpp"
#include "support/private_launch.hpp"
#include "vellumo/identity.hpp"
#include "x11/x11_fixture.hpp"

extern char** environ;

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_display().available()) GTEST_SKIP() << test_display().why();
    x_ = std::make_unique<XInspector>();
    char pattern[] = "/tmp/vellumo-app-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    for (const char* sub : {"data", "config", "runtime"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // A known hotkey, whatever the defaults of a first start are.
    fs::create_directories(home_ / "data" / vellumo::identity::kIdentifier);
    std::ofstream(home_ / "data" / vellumo::identity::kIdentifier / "config.json") << R"({"hotkey": "ctrl+alt+v"})";
    ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", "500", "300"}), 0);
  }

  void TearDown() override {
    for (pid_t pid : running_) stop(pid);
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }

  // Starts the program with a private data, configuration and runtime folder; its
  // output goes to a file, so nothing it leaves running holds the test's pipes.
  pid_t start(std::vector<std::string> args, const fs::path& working_folder = {}) {
    const pid_t pid = launch_with_private_folders(VELLUMO_APP_PATH, std::move(args), home_, log_of(running_.size()),
                                                  working_folder);
    if (pid < 0) return -1;
    running_.push_back(pid);
    return pid;
  }
  fs::path log_of(std::size_t launch) const { return home_ / ("out-" + std::to_string(launch) + ".log"); }

  // The exit status of a process that ends by itself within the time, or -1.
  int wait_exit(pid_t pid, std::chrono::seconds within = std::chrono::seconds(60)) {
    int status = 0;
    const bool ended = XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, within);
    if (!ended) return -1;
    std::erase(running_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    if (XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10))) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  static void press_hotkey() { ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+alt+v"}), 0); }

  static void screenshot(const std::string& name) {
    const fs::path folder = VELLUMO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    EXPECT_EQ(XvfbSession::run({"import", "-window", "root", (folder / name).string()}), 0) << name;
  }

  // The popup, once the program has built it (a start under the sanitizers on a busy
  // machine takes a while).
  Window wait_popup(pid_t pid, std::chrono::seconds within = std::chrono::seconds(60)) {
    Window popup = 0;
    EXPECT_TRUE(XInspector::wait_for([&] { return (popup = x_->find("popup", pid)) != 0; }, within));
    return popup;
  }

  // The hotkey is registered during the set-up, a moment after the popup exists: the
  // first press is repeated until one summons the popup.
  bool summon(Window popup) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      press_hotkey();
      if (XInspector::wait_for([&] { return x_->viewable(popup); }, std::chrono::seconds(3))) return true;
    }
    return false;
  }

  fs::path home_;
  std::vector<pid_t> running_;
  std::unique_ptr<XInspector> x_;
};

TEST_F(App, HiddenStartShowsNoWindow) {
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_popup(app);
  ASSERT_NE(popup, 0u);
  // The program answers a ping on its main loop, which runs once the set-up is done;
  // the window manager then has handled whatever the set-up (wrongly) asked it to show.
  ASSERT_TRUE(x_->ping(popup));
  ASSERT_TRUE(x_->sync_with_window_manager());
  EXPECT_FALSE(x_->viewable(popup));
  EXPECT_FALSE(x_->decorated(popup));
  EXPECT_EQ(x_->find("main", app), 0u);
}

// A press summons the popup at the pointer with the focus; a second press, once the
// key was let go, hides it.
TEST_F(App, HotkeyTogglesThePopupAtThePointer) {
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_popup(app);
  ASSERT_TRUE(summon(popup));
  EXPECT_EQ(x_->root_position(popup), (std::pair{500, 300}));
  EXPECT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup; }));
  // The picture once the page has drawn something (or after a while, as it is).
  XInspector::wait_for([&] { return x_->drawn(popup); }, std::chrono::seconds(15));
  screenshot("popup.png");

  press_hotkey();
  EXPECT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }));
}

TEST_F(App, SecondLaunchShowsTheManagerAndEnds) {
  const pid_t first = start({"--hidden"});
  ASSERT_GT(first, 0);
  const Window popup = wait_popup(first);
  ASSERT_NE(popup, 0u);

  // With "--hidden" the hand-over changes nothing visible. The first process took
  // the message on its main loop before the second ended; a ping answered on the same
  // loop comes after it.
  EXPECT_EQ(wait_exit(start({"--hidden"})), 0);
  ASSERT_TRUE(x_->ping(popup));
  ASSERT_TRUE(x_->sync_with_window_manager());
  EXPECT_EQ(x_->find("main", first), 0u);

  EXPECT_EQ(wait_exit(start({})), 0);
  Window manager = 0;
  ASSERT_TRUE(XInspector::wait_for([&] { return (manager = x_->find("main", first)) != 0 && x_->viewable(manager); }));
  EXPECT_TRUE(x_->decorated(manager));
  EXPECT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }));
  XInspector::wait_for([&] { return x_->drawn(manager); }, std::chrono::seconds(15));
  screenshot("manager.png");
}

// Both windows built and shown, the popup summoned: GLib, GTK and WebKit print no
// warning and no critical (a setting refused, a widget misused) on the way. On a
// session bus, as a desktop has one (without, the tray's libraries warn that it is
// missing).
TEST_F(App, BothWindowsShownPrintNoGLibWarningOrCritical) {
  auto bus = std::make_unique<PrivateBus>();
  ASSERT_TRUE(bus->available()) << "dbus-daemon did not start";
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_popup(app);
  ASSERT_TRUE(summon(popup));
  XInspector::wait_for([&] { return x_->drawn(popup); }, std::chrono::seconds(15));
  EXPECT_EQ(wait_exit(start({})), 0);
  Window manager = 0;
  ASSERT_TRUE(XInspector::wait_for([&] { return (manager = x_->find("main", app)) != 0 && x_->viewable(manager); }));
  XInspector::wait_for([&] { return x_->drawn(manager); }, std::chrono::seconds(15));
  ASSERT_TRUE(x_->ping(manager));

  std::ifstream in(log_of(0));
  const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const char* mark : {"CRITICAL **", "WARNING **"}) {
    EXPECT_EQ(said.find(mark), std::string::npos) << mark << " in what the program said:\n" << said;
  }
  // Ended while its bus is still there; later tests of this process get none again.
  stop(app);
  std::erase(running_, app);
  bus.reset();
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The hand-off splits a launch's working folder and arguments at every "|": a launch
// from a folder named "x|--quit" forwards an argument "--quit" too. That is no quit
// request: the manager opens and the program runs on.
TEST_F(App, ALaunchFromAFolderNamedLikeAQuitOpensTheManagerAndQuitsNothing) {
  const pid_t first = start({"--hidden"});
  ASSERT_GT(first, 0);
  const Window popup = wait_popup(first);
  ASSERT_NE(popup, 0u);
  const fs::path folder = home_ / "x|--quit";
  fs::create_directories(folder);

  EXPECT_EQ(wait_exit(start({}, folder)), 0);
  bool ended = false;
  ASSERT_TRUE(XInspector::wait_for([&] {
    int status = 0;
    if (waitpid(first, &status, WNOHANG) == first) return ended = true;
    const Window manager = x_->find("main", first);
    return manager != 0 && x_->viewable(manager);
  }));
  if (ended) std::erase(running_, first);
  ASSERT_FALSE(ended) << "the launch quit the running copy";
  EXPECT_TRUE(x_->ping(popup)) << "the running copy no longer answers";
}

// `vellumo --quit` against a running copy that takes the request and goes on running
// (here a stand-in holding the program's single-instance socket, as an older copy
// that opens its manager instead would): it says so and ends 1, after its wait.
TEST_F(App, QuitAgainstACopyThatDoesNotEndEndsOneWithItsSentence) {
  // The stand-in claims in the runtime folder the launches get.
  const char* own_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime = own_runtime ? own_runtime : "";
  setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
  platform::x11::SocketSingleInstance running("Vellumo", nullptr);
  std::vector<std::string> received;
  auto claimed = running.claim(vellumo::identity::kIdentifier, "", [&](std::string m) { received.push_back(m); });
  setenv("XDG_RUNTIME_DIR", kept_runtime.c_str(), 1);
  ASSERT_TRUE(claimed) << claimed.error();
  ASSERT_EQ(*claimed, platform::InstanceRole::First);

  const std::size_t launch = running_.size();
  const pid_t quit = start({"--quit"});
  ASSERT_GT(quit, 0);
  int status = 0;
  // The stand-in's messages arrive on this thread's main loop.
  ASSERT_TRUE(pump_until(nullptr, [&] { return waitpid(quit, &status, WNOHANG) == quit; }, std::chrono::seconds(60)));
  std::erase(running_, quit);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream said(log_of(launch));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), "Vellumo was asked to quit but is still running\n");
  EXPECT_EQ(received, std::vector<std::string>{std::string(app::kQuitRequest)});
}

// `vellumo --quit` against a running copy that refuses (an edit its manager couldn't
// save; here a stand-in holding the single-instance socket answers as the program's
// cancel_quit does): the refusal's reason is said as soon as it comes, with 1.
TEST_F(App, QuitRefusedForAnUnsavedEditSaysWhyAtOnce) {
  const char* own_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime = own_runtime ? own_runtime : "";
  setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
  platform::x11::SocketSingleInstance running("Vellumo", nullptr);
  const std::string reason = "Vellumo didn't quit: an edit couldn't be saved (Operation not permitted (os error 1))";
  std::optional<std::chrono::steady_clock::time_point> answered;
  auto claimed = running.claim(vellumo::identity::kIdentifier, "", [&](std::string) {
    running.answer_waiting(running.message_caller(), reason);
    answered = std::chrono::steady_clock::now();
  });
  setenv("XDG_RUNTIME_DIR", kept_runtime.c_str(), 1);
  ASSERT_TRUE(claimed) << claimed.error();

  const std::size_t launch = running_.size();
  const auto said = [&] {
    std::ifstream in(log_of(launch));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const pid_t quit = start({"--quit"});
  ASSERT_GT(quit, 0);
  int status = 0;
  // When the reason was said is counted from the answer, not from the start (a sanitizer
  // build's start on a machine busy with builds took over five seconds by itself), and
  // up to the line said, not the exit (the sanitizer build's exit took over 5 s at load
  // 36). Waiting for the copy to end instead of taking the answer would add the whole
  // wait.
  std::optional<std::chrono::steady_clock::time_point> said_at;
  ASSERT_TRUE(pump_until(
      nullptr,
      [&] {
        // Ended first: what it said is then all in the file.
        const bool ended = waitpid(quit, &status, WNOHANG) == quit;
        if (answered && !said_at && said() == reason + "\n") said_at = std::chrono::steady_clock::now();
        return ended;
      },
      std::chrono::seconds(60)));
  ASSERT_TRUE(answered) << "the running copy was never asked";
  std::erase(running_, quit);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said(), reason + "\n");
  ASSERT_TRUE(said_at);
  EXPECT_LT(*said_at - *answered, std::chrono::seconds(2));
}

// The road of a paste in the real page: the hotkey over another program, a query typed
// at once (the page holds keys that come before it is ready), Enter, and the prompt's
// text arrives in that program.
TEST_F(App, TypedQueryAndEnterPasteIntoTheClient) {
  const fs::path data = home_ / "data" / vellumo::identity::kIdentifier;
  std::ofstream(data / "snippets.json") << R"([
  {"id": "a", "title": "Weekly notes", "text": "not this one", "tags": [], "pack": "Work"},
  {"id": "z", "title": "Zebra greeting", "text": "hello from the popup", "tags": [], "pack": "Work"}
])";
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_popup(app);
  ASSERT_NE(popup, 0u);

  HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
  const auto id = client.wait_for("WINDOW ", std::chrono::seconds(10));
  ASSERT_TRUE(id);
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", *id}), 0);
  ASSERT_TRUE(client.wait_for("FOCUS", std::chrono::seconds(5)));

  // The first summon after start can come before the web view takes keys at all: the
  // page is ready once Escape, which only the page handles, hides the popup again.
  ASSERT_TRUE(summon(popup));
  bool hid = false;
  for (int attempt = 0; attempt < 20 && !hid; ++attempt) {
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Escape"}), 0);
    hid = XInspector::wait_for([&] { return !x_->viewable(popup); }, std::chrono::seconds(3));
  }
  ASSERT_TRUE(hid) << "Escape did not hide the popup";
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", *id}), 0);

  ASSERT_TRUE(summon(popup));
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup; }));
  // What the page shows now may still be the last summon's view: the keys below are
  // held until it has reloaded.
  XInspector::wait_for([&] { return x_->drawn(popup); }, std::chrono::seconds(15));
  ASSERT_TRUE(x_->viewable(popup));
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "20", "zebra"}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);

  const auto pasted = client.wait_for("TEXT ", std::chrono::seconds(20));
  if (!pasted) {
    screenshot("popup-paste-failed.png");
    std::ifstream log(home_ / "out-0.log");
    ADD_FAILURE() << "nothing arrived; the program said:\n" << std::string(std::istreambuf_iterator<char>(log), {});
    for (const auto& f : fs::recursive_directory_iterator(data)) {
      if (f.path().extension() != ".log" && f.path().filename() != "snippets.json") continue;
      std::ifstream in(f.path());
      ADD_FAILURE() << f.path() << ":\n" << std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  ASSERT_TRUE(pasted);
  EXPECT_EQ(from_hex(*pasted), "hello from the popup");
  EXPECT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }));
}

// The dev build, sanitizers on, left running for a minute with both windows open (the
// manager, then the popup over it): it must not end, must not have printed a sanitizer
// report, and must still hand over a second launch. A CTest entry of its own, started
// before the others and run beside them (tests/desktop/CMakeLists.txt).
class AppLongRun : public App {
 protected:
  // Waits up to `span` for the process to end; true if it did.
  static bool ends_within(pid_t pid, std::chrono::milliseconds span) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
      ADD_FAILURE() << "pidfd_open failed: " << std::strerror(errno);
      return true;
    }
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + span;
    int ready = 0;
    while (true) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{pidfd, POLLIN, 0};
      ready = poll(&p, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
      if (ready >= 0 || errno != EINTR) break;
    }
    close(pidfd);
    return ready != 0;
  }

  std::string output(int index) const {
    std::ifstream in(home_ / ("out-" + std::to_string(index) + ".log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(AppLongRun, BothWindowsOpenForAMinuteWithoutASanitizerReport) {
  // Started beside the first other tests, the start-up is slow: generous bounds.
  constexpr std::chrono::seconds kStartBound(60);
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_popup(app, kStartBound);
  ASSERT_NE(popup, 0u) << output(0);
  ASSERT_EQ(wait_exit(start({})), 0);
  Window manager = 0;
  ASSERT_TRUE(XInspector::wait_for(
      [&] { return (manager = x_->find("main", app)) != 0 && x_->viewable(manager); }, kStartBound))
      << output(0);
  ASSERT_TRUE(summon(popup));
  ASSERT_TRUE(x_->viewable(manager));

  EXPECT_FALSE(ends_within(app, std::chrono::seconds(60))) << "the program ended; it said:\n" << output(0);
  const std::string said = output(0);
  for (const char* mark : {"Sanitizer", "runtime error:"}) {
    EXPECT_EQ(said.find(mark), std::string::npos) << mark << " in what the program said:\n" << said;
  }
  // Still answering: a further launch hands over and ends.
  EXPECT_EQ(wait_exit(start({"--hidden"}), std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace vellumo::testing
