// The update round trip on a desktop: a vellumo built with an updater finds a newer
// signed build on its release feed, offers it in the tray menu, installs it from the
// manager's update dialog over its own executable and comes back as the new build,
// started hidden again.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "acceptance/primary_selection.hpp"
#include "acceptance/program.hpp"
#include "acceptance/tray_host.hpp"

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

#ifdef VELLUMO_UPDATING_PATH

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The release feed as the updater reads it, offering `version` at `url` with the
// minisign signature file's text.
std::string feed_document(const std::string& version, const std::string& url, const std::string& signature_file) {
  gchar* signature = g_base64_encode(reinterpret_cast<const guchar*>(signature_file.data()), signature_file.size());
  std::string feed = R"({"version":")" + version + R"(","notes":"","pub_date":"2026-12-01T10:00:00Z",)" +
                     R"("platforms":{"linux-x86_64":{"url":")" + url + R"(","signature":")" + signature + R"("}}})";
  g_free(signature);
  return feed;
}

// The program (a copy, so the update replaces the copy) runs in a mount and network
// namespace of its own beside the feed's HTTPS server: the feed's loopback address is
// private to the test, and the system's certificate file there is the server's
// certificate, so the program checks the server as it checks any other.
class UpdateRoundTrip : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped()) return;
    if (XvfbSession::run({"unshare", "--mount", "--net", "true"}) != 0)
      GTEST_SKIP() << "no mount and network namespaces here (unshare needs CAP_SYS_ADMIN) for the update round trip";
    feed_ = home_ / "feed";
    program_ = home_ / "bin" / "vellumo";
    fs::create_directories(feed_);
    fs::create_directories(program_.parent_path());
    fs::copy_file(VELLUMO_UPDATING_PATH, program_);
    primary_.emplace();
  }

  // Publishes the new build at feed/new-build, signed for 9.0.0; `served` is what the
  // server sends for it (the build itself unless given, e.g. a pipe the test feeds).
  void publish(const fs::path& new_build, std::optional<fs::path> served = std::nullopt) {
    const fs::path build = VELLUMO_UPDATE_DIR;
    const fs::path signed_copy = home_ / "signed-build";
    fs::copy_file(new_build, signed_copy);
    ASSERT_EQ(XvfbSession::run({"minisign", "-S", "-s", (build / "release.key").string(), "-m", signed_copy.string(),
                                "-x", (home_ / "new-build.minisig").string(), "-t",
                                "timestamp:1760000000\tfile:vellumo\tversion:9.0.0"}),
              0);
    if (served) {
      fs::rename(*served, feed_ / "new-build");
    } else {
      fs::copy_file(new_build, feed_ / "new-build");
    }
    std::ofstream(feed_ / "latest.json")
        << feed_document("9.0.0", "https://127.0.0.1/new-build", read_file(home_ / "new-build.minisig"));
  }

  // Starts the feed's server, a tray host and the program; the program's pid.
  pid_t start_beside_the_feed() {
    const fs::path build = VELLUMO_UPDATE_DIR;
    server_ = std::make_unique<HelperProcess>(std::vector<std::string>{
        "unshare", "--mount", "--net", "sh", "-c",
        "ip link set lo up && mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && cd \"$1\" && "
        "exec openssl s_server -accept 443 -cert \"$0\" -key \"$2\" -WWW 2>&1",
        (build / "server.pem").string(), feed_.string(), (build / "server.key").string()});
    if (!server_->wait_for("ACCEPT", kDeadline)) {
      ADD_FAILURE() << "the feed's server did not start in its namespaces";
      return -1;
    }
    bus_ = std::make_unique<OwnBus>(home_);
    if (bus_->address().empty()) {
      ADD_FAILURE() << "dbus-daemon did not start";
      return -1;
    }
    tray_ = std::make_unique<TrayHost>(bus_->address());
    if (!tray_->ready()) {
      ADD_FAILURE() << tray_->error();
      return -1;
    }
    const pid_t app = start({"-t", std::to_string(server_->pid()), "--mount", "--net", "--", program_.string(), "--hidden"},
                            "/usr/bin/nsenter");
    if (app <= 0 || wait_window("popup", app) == 0) return -1;
    if (!tray_->wait_for_item(kDeadline)) {
      ADD_FAILURE() << "the tray icon never registered with the watcher";
      return -1;
    }
    return app;
  }

  // Whether the feed's server has sent `file` since the last look (it names each file
  // it serves on a line of its own).
  bool served(std::string_view file) { return server_->wait_for("FILE:" + std::string(file), Millis(0)).has_value(); }

  // What the page shows after Ctrl+A, which selects the open dialog's text or, with the
  // dialog closed, the manager's; nullopt once the program has ended or at the deadline.
  std::optional<std::string> select_all(pid_t app, const std::function<bool(const std::string&)>& wanted) {
    std::optional<std::string> seen;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
         !seen && running(app) && std::chrono::steady_clock::now() < deadline;) {
      if (XvfbSession::run({"xdotool", "key", "ctrl+a"}) != 0) break;
      primary_->wait_until(
          [&](const std::string& text) {
            if (wanted(text)) seen = text;
            return seen.has_value();
          },
          seconds(3));
    }
    return seen;
  }

  // Waits for the tray's offer (the first look at the feed comes 10 s after the
  // start), opens the update dialog from it and presses "Install and restart"; true
  // once `begun`, where given, holds (what the caller sees of an install under way),
  // the page shows "Installing…" or the program has ended.
  bool install_from_the_tray(pid_t app, const std::function<bool()>& begun = {}) {
    std::optional<gint32> offer;
    if (!XInspector::wait_for([&] { return (offer = tray_->menu_item("Update to 9.0.0")).has_value(); }, kDeadline)) {
      ADD_FAILURE() << "the tray menu never offered the update: " << tray_->error();
      return false;
    }
    if (!tray_->click(*offer)) return false;
    Window manager = 0;
    if (!XInspector::wait_for([&] { return (manager = x_->find("main", app)) != 0 && x_->active_window() == manager; },
                              kDeadline))
      return false;
    const auto offered = [](const std::string& text) { return text.find("9.0.0 is available") != std::string::npos; };
    if (!select_all(app, offered)) {
      screenshot("update-dialog-missing.png");
      ADD_FAILURE() << "the update dialog never showed";
      return false;
    }
    // The dialog moves its focus to "Install and restart" a frame after it shows, and a
    // key that comes before that lands elsewhere: Return may then press nothing. So each
    // try is judged by what follows: the install under way, or "Installing…" on the page,
    // the offer when nothing was pressed (the focus has moved since, so the key goes
    // again), the manager alone when the dialog closed (the tray opens it again).
    bool installing = false;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
         !installing && running(app) && std::chrono::steady_clock::now() < deadline;) {
      if (XvfbSession::run({"xdotool", "key", "Return"}) != 0) return false;
      // Ctrl+A on the pressed button may select the same text as before, which changes
      // no selection to read: what the caller sees of the install is looked at first.
      if (begun && XInspector::wait_for([&] { return begun() || !running(app); }, seconds(10))) return true;
      const auto shown = select_all(app, [](const std::string&) { return true; });
      if (!shown) break;
      installing = shown->find("Installing…") != std::string::npos;
      if (!installing && !offered(*shown)) {
        if (!tray_->click(*offer) || !select_all(app, offered)) return false;
      }
    }
    return installing || !running(app);
  }

  // After a failed installation that showed `failure` in the manager: the program
  // runs with its executable as it was, a later launch reaches it and the hotkey
  // summons the popup.
  void expect_whole_after(pid_t app, const std::string& failure, const std::string& before) {
    const auto failed =
        select_all(app, [&](const std::string& text) { return text.find(failure) != std::string::npos; });
    ASSERT_TRUE(failed) << "the manager never showed " << failure;
    EXPECT_TRUE(running(app));
    EXPECT_TRUE(read_file(program_) == before) << "the refused build was left in place of the executable";

    EXPECT_EQ(wait_exit(start({}, program_.string())), 0) << "a later launch did not hand itself over";
    const Window popup = wait_window("popup", app);
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(summon(app, popup, /*others_may_show=*/true)) << "the hotkey no longer summons the popup";
  }

  fs::path feed_;
  fs::path program_;
  std::unique_ptr<HelperProcess> server_;
  std::unique_ptr<OwnBus> bus_;
  std::unique_ptr<TrayHost> tray_;
  std::optional<PrimarySelection> primary_;  // made once the display is there
};

// The new build registers the hotkey the old one held (the old one lets it go before
// the new one starts, and ends only once the new one's set-up is done): the hotkey
// summons the new build's popup, with no refusal of the grab logged. The hidden
// copies an installation ended midway had left beside the executable are gone.
TEST_F(UpdateRoundTrip, TheUpdaterInstallsASignedBuildFromTheFeedAndTheProgramComesBackHidden) {
  const fs::path marker = home_ / "new-build-started";
  const std::vector<fs::path> left = {program_.parent_path() / ".vellumo.new-Ab12Cd",
                                      program_.parent_path() / ".vellumo.old-Ef34Gh"};
  for (const fs::path& copy : left) std::ofstream(copy) << "left by an ended installation";
  publish(VELLUMO_NEW_BUILD_PATH);
  setenv("VELLUMO_NEW_BUILD_MARKER", marker.c_str(), 1);
  end_at_teardown([marker] {
    const auto started = lines_of(read_file(marker));
    return started.empty() ? -1 : std::stoi(started[0]);
  });
  const pid_t app = start_beside_the_feed();
  ASSERT_GT(app, 0);
  ASSERT_TRUE(install_from_the_tray(app)) << "Install and restart was never pressed";

  ASSERT_EQ(wait_exit(app), 0) << "the program did not end for the update";
  const std::string installed = read_file(program_);
  const std::string offered_build = read_file(feed_ / "new-build");
  ASSERT_TRUE(installed.size() == offered_build.size() && installed == offered_build)
      << "the executable was not replaced by the offered build (" << installed.size() << " bytes, the offered "
      << offered_build.size() << ")";
  std::vector<std::string> started;
  ASSERT_TRUE(XInspector::wait_for(
      [&] {
        started = lines_of(read_file(marker));
        return started.size() >= 2;
      },
      kDeadline))
      << "the new build never started";
  const pid_t again = std::stoi(started[0]);
  EXPECT_EQ(std::vector<std::string>(started.begin() + 1, started.end()), std::vector<std::string>{"--hidden"});
  const Window popup = wait_window("popup", again);
  ASSERT_NE(popup, 0u) << "the program did not come back";
  EXPECT_FALSE(shows_a_window(again)) << "the program came back with a window shown";
  EXPECT_TRUE(summon(again, popup)) << "the hotkey does not summon the new build's popup";
  EXPECT_EQ(read_file(data_folder() / "vellumo.log").find("XGrabKey failed"), std::string::npos)
      << read_file(data_folder() / "vellumo.log");
  for (const fs::path& copy : left) EXPECT_FALSE(fs::exists(copy)) << copy << " was left";
}

// Quit from the tray while the new build is still coming, slowly: the server has sent
// its first bytes and sends no more. The program ends at once, and the executable is
// the one it was.
TEST_F(UpdateRoundTrip, QuitDuringASlowDownloadEndsTheProgramAtOnceAndInstallsNothing) {
  // The server reads the build from a pipe that the test feeds: a few bytes, then nothing.
  const fs::path pipe = home_ / "slow-build";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  publish(VELLUMO_NEW_BUILD_PATH, pipe);
  std::atomic<bool> fed{false};
  std::atomic<bool> done{false};
  std::thread feeder([&, path = feed_ / "new-build"] {
    int fd = -1;
    while (!done && (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0) return;
    const std::string first = read_file(VELLUMO_NEW_BUILD_PATH).substr(0, 4096);
    fed = ::write(fd, first.data(), first.size()) > 0;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
  });
  struct Stop {
    std::atomic<bool>& done;
    std::thread& feeder;
    ~Stop() {
      done = true;
      feeder.join();
    }
  } stop_feeding{done, feeder};
  const std::string before = read_file(program_);
  // What is timed is the program's own ending: the sanitizers' leak scan at exit,
  // which takes seconds of its own in the test build, is left out.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);

  const pid_t app = start_beside_the_feed();
  ASSERT_GT(app, 0);
  ASSERT_TRUE(install_from_the_tray(app, [&] { return fed.load(); })) << "Install and restart was never pressed";
  ASSERT_TRUE(XInspector::wait_for([&] { return fed.load(); }, kDeadline)) << "the download never began";
  const auto quit = tray_->menu_item("Quit");
  ASSERT_TRUE(quit.has_value()) << tray_->error();
  ASSERT_TRUE(tray_->click(*quit)) << tray_->error();
  const auto quit_at = std::chrono::steady_clock::now();
  int status = 0;
  const bool ended = XInspector::wait_for([&] { return waitpid(app, &status, WNOHANG) == app; }, seconds(60));
  const auto took = std::chrono::steady_clock::now() - quit_at;
  ASSERT_TRUE(ended) << "the program did not end after Quit";
  std::erase(running_, app);
  // The download never ends by itself, so a quit that waited for it would take the whole
  // minute; the bound leaves room for the 1.5 s watchdog and a slow teardown on a busy
  // machine (2 s was missed by 0.12 s with two suites running side by side).
  EXPECT_LT(took, seconds(10)) << "the quit waited for the download";
  EXPECT_TRUE(read_file(program_) == before) << "the executable was replaced after the quit";
}


// A signed new build that the system refuses to start (one for another architecture):
// the program has let its windows and its single-instance socket go by then, and
// takes them back. It keeps its executable, shows the failure in the manager, a
// later launch reaches it and the hotkey summons the popup.
TEST_F(UpdateRoundTrip, ANewBuildThatDoesNotStartLeavesTheProgramReachableAndWhole) {
  std::string foreign = read_file(VELLUMO_NEW_BUILD_PATH);
  ASSERT_GT(foreign.size(), 20u);
  foreign[18] = static_cast<char>(0xB7);  // e_machine: AArch64 on this x86-64 machine, or the other way round
  foreign[19] = 0;
  if (read_file(VELLUMO_NEW_BUILD_PATH)[18] == static_cast<char>(0xB7)) foreign[18] = 0x3E;
  std::ofstream(home_ / "foreign-build", std::ios::binary) << foreign;
  publish(home_ / "foreign-build");
  const std::string before = read_file(program_);

  const pid_t app = start_beside_the_feed();
  ASSERT_GT(app, 0);
  // The refused build can be fetched, checked and failed before the page is read
  // again: the press is judged by the fetch, else each try would install again.
  ASSERT_TRUE(install_from_the_tray(app, [&] { return served("new-build"); }))
      << "Install and restart was never pressed";
  expect_whole_after(app, "Couldn't install the update: Exec format error", before);
}

// A signed new build that starts and ends at once with exit code 1 (a missing
// library, a C library too old): the program waits for it to take the socket, which
// never comes, and carries on as after a build that does not start.
TEST_F(UpdateRoundTrip, ANewBuildThatExitsAtOnceLeavesTheProgramReachableAndWhole) {
  const fs::path marker = home_ / "new-build-started";
  publish(VELLUMO_NEW_BUILD_PATH);
  setenv("VELLUMO_NEW_BUILD_MARKER", marker.c_str(), 1);
  setenv("VELLUMO_NEW_BUILD_EXIT", "1", 1);
  const std::string before = read_file(program_);

  const pid_t app = start_beside_the_feed();
  unsetenv("VELLUMO_NEW_BUILD_EXIT");
  ASSERT_GT(app, 0);
  ASSERT_TRUE(install_from_the_tray(app, [&] { return !read_file(marker).empty(); }))
      << "Install and restart was never pressed";
  EXPECT_FALSE(read_file(marker).empty()) << "the new build never started";
  expect_whole_after(app, "Couldn't install the update: The new version stopped as soon as it started (exit code 1)",
                     before);
}

// A signed new build that takes the single-instance identifier, as every start does
// first, and ends with exit code 1 before its set-up is done (a web view that will
// not start, a migration that fails): taking the identifier is no finished start, so
// the program keeps its executable and carries on as after a build that does not
// start.
TEST_F(UpdateRoundTrip, ANewBuildThatExitsAfterTheClaimLeavesTheProgramReachableAndWhole) {
  const fs::path marker = home_ / "new-build-started";
  publish(VELLUMO_NEW_BUILD_PATH);
  setenv("VELLUMO_NEW_BUILD_MARKER", marker.c_str(), 1);
  setenv("VELLUMO_NEW_BUILD_EXIT", "1", 1);
  setenv("VELLUMO_NEW_BUILD_CLAIM", "1", 1);
  const std::string before = read_file(program_);

  const pid_t app = start_beside_the_feed();
  unsetenv("VELLUMO_NEW_BUILD_EXIT");
  unsetenv("VELLUMO_NEW_BUILD_CLAIM");
  ASSERT_GT(app, 0);
  ASSERT_TRUE(install_from_the_tray(app, [&] { return !read_file(marker).empty(); }))
      << "Install and restart was never pressed";
  expect_whole_after(app, "Couldn't install the update: The new version stopped as soon as it started (exit code 1)",
                     before);
}

#else

TEST_F(Program, ANewBuildThatExitsAfterTheClaimLeavesTheProgramReachableAndWhole) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

TEST_F(Program, TheUpdaterInstallsASignedBuildFromTheFeedAndTheProgramComesBackHidden) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

TEST_F(Program, QuitDuringASlowDownloadEndsTheProgramAtOnceAndInstallsNothing) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

TEST_F(Program, ANewBuildThatDoesNotStartLeavesTheProgramReachableAndWhole) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

TEST_F(Program, ANewBuildThatExitsAtOnceLeavesTheProgramReachableAndWhole) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

#endif

}  // namespace
}  // namespace vellumo::testing
