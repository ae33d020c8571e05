// The update round trip on a desktop: a vellumo built with an updater finds a newer
// signed build on its release feed, offers it in the tray menu, installs it from the
// manager's update dialog over its own executable and comes back as the new build,
// started hidden again.
#include <glib.h>
#include <gtest/gtest.h>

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
TEST_F(Program, TheUpdaterInstallsASignedBuildFromTheFeedAndTheProgramComesBackHidden) {
  if (XvfbSession::run({"unshare", "--mount", "--net", "true"}) != 0)
    GTEST_SKIP() << "no mount and network namespaces here (unshare needs CAP_SYS_ADMIN) for the update round trip";
  const fs::path build = VELLUMO_UPDATE_DIR;
  const fs::path feed = home_ / "feed";
  const fs::path program = home_ / "bin" / "vellumo";
  const fs::path marker = home_ / "new-build-started";
  fs::create_directories(feed);
  fs::create_directories(program.parent_path());
  fs::copy_file(VELLUMO_UPDATING_PATH, program);
  fs::copy_file(VELLUMO_NEW_BUILD_PATH, feed / "new-build");
  ASSERT_EQ(XvfbSession::run({"minisign", "-S", "-s", (build / "release.key").string(), "-m",
                              (feed / "new-build").string(), "-x", (feed / "new-build.minisig").string(), "-t",
                              "timestamp:1760000000\tfile:vellumo\tversion:9.0.0"}),
            0);
  std::ofstream(feed / "latest.json")
      << feed_document("9.0.0", "https://127.0.0.1/new-build", read_file(feed / "new-build.minisig"));

  HelperProcess server(
      {"unshare", "--mount", "--net", "sh", "-c",
       "ip link set lo up && mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && cd \"$1\" && "
       "exec openssl s_server -accept 443 -cert \"$0\" -key \"$2\" -WWW",
       (build / "server.pem").string(), feed.string(), (build / "server.key").string()});
  ASSERT_TRUE(server.wait_for("ACCEPT", kDeadline)) << "the feed's server did not start in its namespaces";

  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();
  setenv("VELLUMO_NEW_BUILD_MARKER", marker.c_str(), 1);
  end_at_teardown([marker] {
    const auto started = lines_of(read_file(marker));
    return started.empty() ? -1 : std::stoi(started[0]);
  });
  const pid_t app =
      start({"-t", std::to_string(server.pid()), "--mount", "--net", "--", program.string(), "--hidden"}, "/usr/bin/nsenter");
  ASSERT_GT(app, 0);
  ASSERT_NE(wait_window("popup", app), 0u);
  ASSERT_TRUE(tray.wait_for_item(kDeadline)) << "the tray icon never registered with the watcher";

  // The first look at the feed comes 10 s after the start.
  std::optional<gint32> offer;
  ASSERT_TRUE(XInspector::wait_for([&] { return (offer = tray.menu_item("Update to 9.0.0")).has_value(); },
                                   kDeadline))
      << "the tray menu never offered the update: " << tray.error();
  ASSERT_TRUE(tray.click(*offer)) << tray.error();
  Window manager = 0;
  ASSERT_TRUE(XInspector::wait_for(
      [&] { return (manager = x_->find("main", app)) != 0 && x_->active_window() == manager; }, kDeadline));

  // What the page shows after Ctrl+A, which selects the open dialog's text or, with the
  // dialog closed, the manager's; nullopt once the program has ended or at the deadline.
  PrimarySelection primary;
  const auto select_all = [&](const std::function<bool(const std::string&)>& wanted) -> std::optional<std::string> {
    std::optional<std::string> seen;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
         !seen && running(app) && std::chrono::steady_clock::now() < deadline;) {
      if (XvfbSession::run({"xdotool", "key", "ctrl+a"}) != 0) break;
      primary.wait_until(
          [&](const std::string& text) {
            if (wanted(text)) seen = text;
            return seen.has_value();
          },
          seconds(3));
    }
    return seen;
  };
  const auto offered = [](const std::string& text) { return text.find("9.0.0 is available") != std::string::npos; };
  if (!select_all(offered)) {
    screenshot("update-dialog-missing.png");
    FAIL() << "the update dialog never showed";
  }

  // The dialog moves its focus to "Install and restart" a frame after it shows, and a
  // key that comes before that lands elsewhere: Return may then press nothing. So each
  // try is judged by what the page shows next: "Installing…" once the install runs,
  // the offer when nothing was pressed (the focus has moved since, so the key goes
  // again), the manager alone when the dialog closed (the tray opens it again).
  bool installing = false;
  for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
       !installing && running(app) && std::chrono::steady_clock::now() < deadline;) {
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
    const auto shown = select_all([](const std::string&) { return true; });
    if (!shown) break;
    installing = shown->find("Installing…") != std::string::npos;
    if (!installing && !offered(*shown)) {
      ASSERT_TRUE(tray.click(*offer)) << tray.error();
      ASSERT_TRUE(select_all(offered)) << "the update dialog did not open again";
    }
  }

  ASSERT_TRUE(installing || !running(app)) << "Install and restart was never pressed";
  ASSERT_EQ(wait_exit(app), 0) << "the program did not end for the update";
  const std::string installed = read_file(program);
  const std::string offered_build = read_file(feed / "new-build");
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
  EXPECT_NE(popup, 0u) << "the program did not come back";
  EXPECT_FALSE(shows_a_window(again)) << "the program came back with a window shown";
}

#else

TEST_F(Program, TheUpdaterInstallsASignedBuildFromTheFeedAndTheProgramComesBackHidden) {
  GTEST_SKIP() << "the updating build needs minisign and openssl when the build is configured";
}

#endif

}  // namespace
}  // namespace vellumo::testing
