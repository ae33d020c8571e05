/*
 * Sends the link, autostart and data-folder commands through the fixture's ok and refused helpers,
 * then reads the simulated desktop to see what they did there. Most checks come in two halves: the
 * answer the page gets and the effect behind it, such as a list of opened URLs or recorded
 * autostart calls. Simulated failures are switched on after the plain calls, because they change
 * what later calls answer.
 */
#include "commands/shell_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "platform/log_capture.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

using ShellCommands = CommandTest;

// Goes through the JSON types instead of pasting strings, so a character that needs escaping can't
// break the argument.
std::string url_arg(std::string_view url) {
  json::Object o;
  o.insert_or_assign("url", std::string(url));
  return compact(json::Value(std::move(o)));
}

TEST(ProgramLinks, AreTheDeclaredHttpsLinks) {
  for (std::string_view link : kProgramLinks) {
    EXPECT_TRUE(link.starts_with("https://")) << link;
    EXPECT_GT(link.size(), 8u) << link;
  }
  EXPECT_NE(kProgramLinks[0], kProgramLinks[1]);
}

TEST_F(ShellCommands, OpenUrlOpensOnlyTheProgramsOwnLinksAndAlwaysItsOwnCopy) {
  const std::string donate(identity::kDonationUrl);
  const std::string report(identity::kProblemReportUrl);
  const std::string rest = donate.substr(8);  // after "https://"
  struct Case {
    std::string url;
    std::string opened;  // empty: refused
  };
  const Case cases[] = {
      {donate, donate},
      {report, report},
      {"HTTPS://" + rest, donate},  // the scheme in any letter case; our copy is opened
      {"hTtPs://" + report.substr(8), report},
      {donate + "/", ""},
      {donate + "?ref=x", ""},
      {donate + " ", ""},
      {" " + donate, ""},
      {"http://" + rest, ""},
      {"https://" + std::string(rest.substr(0, rest.size() - 1)), ""},
      {"https://" + [&] {
         std::string upper = rest;
         // Subtracting 32 turns 'a' (97) into 'A' (65); digits and punctuation stay as they are.
         for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
         return upper;
       }(),
       ""},  // only the scheme's case is free
      {"https://", ""},
      {"", ""},
      {"file:///etc/passwd", ""},
      {"https://example.com/", ""},
  };
  for (const auto& c : cases) {
    // The list of opened URLs grows across the cases, so a refusal is judged against the count
    // just before it.
    const std::size_t before = sim.desk.shell_open().opened_urls().size();
    if (c.opened.empty()) {
      EXPECT_EQ(refused("main", "open_url", url_arg(c.url)), json::Value("That link isn't one Vellumo opens"))
          << c.url;
      EXPECT_EQ(sim.desk.shell_open().opened_urls().size(), before) << c.url << ": nothing is started";
    } else {
      EXPECT_EQ(ok("main", "open_url", url_arg(c.url)), json::Value()) << c.url;
      EXPECT_EQ(sim.desk.shell_open().opened_urls().back(), c.opened) << c.url;
    }
  }
  sim.desk.shell_open().fail_shell_open(2);
  EXPECT_EQ(refused("main", "open_url", url_arg(donate)), json::Value("The shell couldn't open the link (error 2)"));
}

TEST_F(ShellCommands, AutostartAsksTheDesktopEveryTimeAndLogsItsFailures) {
  platform::testing::LogCapture log;
  auto& autostart = sim.desk.autostart();
  EXPECT_EQ(ok("main", "get_autostart"), json::Value(false));
  EXPECT_EQ(ok("main", "set_autostart", R"({"enabled":true})"), json::Value());
  // Repeated on purpose: the call list below must show "enable" twice, so the command may not skip
  // a value that is already set.
  EXPECT_EQ(ok("main", "set_autostart", R"({"enabled":true})"), json::Value());
  EXPECT_EQ(ok("main", "get_autostart"), json::Value(true));
  EXPECT_EQ(autostart.calls(), (std::vector<std::string>{"is_enabled", "enable", "enable", "is_enabled"}));

  autostart.fail_is_enabled("the autostart entry can't be read");
  // A failed read answers false although the entry is still enabled; only the log tells the two
  // apart. A failed change, below, is refused with the desktop's own sentence.
  EXPECT_EQ(ok("main", "get_autostart"), json::Value(false));
  autostart.fail_disable("Permission denied (os error 13)");
  EXPECT_EQ(refused("main", "set_autostart", R"({"enabled":false})"), json::Value("Permission denied (os error 13)"));
  EXPECT_TRUE(autostart.enabled()) << "left as the desktop left it";
  EXPECT_EQ(refused("main", "set_autostart", R"({"enabled":1})"),
            json::Value("invalid args `enabled` for command `set_autostart`: invalid type: integer `1`, "
                        "expected a boolean"));
  // The exact list also shows that the successful calls and the ill-typed argument logged nothing.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "WARN|vellumo_lib::commands|couldn't read the autostart entry: the autostart entry "
                             "can't be read",
                             "WARN|vellumo_lib::commands|couldn't set autostart to false: Permission denied (os "
                             "error 13)",
                         }));
}

TEST_F(ShellCommands, OpenDataDirShowsTheDataFolderAsOnePath) {
  EXPECT_EQ(ok("main", "open_data_dir"), json::Value());
  EXPECT_EQ(sim.desk.shell_open().opened_folders(), std::vector<fs::path>{data()});
  EXPECT_TRUE(fs::is_directory(data()));
  sim.desk.shell_open().fail_open_folder("No such file or directory (os error 2)");
  EXPECT_EQ(refused("main", "open_data_dir"), json::Value("No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace vellumo::commands
