/*
 * Runs the link opener and the app id claim against a simulated desktop, which records what it was
 * asked and fails on request.
 */
#include "platform/shell_services.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace vellumo::platform {
namespace {

TEST(ShellOpen, OpensTheLink) {
  sim::SimDesktop desk;
  EXPECT_TRUE(shell_open(desk.shell_open(), "https://example.org/donate"));
  EXPECT_EQ(desk.shell_open().opened_urls(), std::vector<std::string>{"https://example.org/donate"});
}

TEST(ShellOpen, FailureSentenceCarriesTheNumber) {
  sim::SimDesktop desk;
  // Zero is in the list because it too must count as a failure and appear in the sentence.
  for (int code : {31, 2, 0}) {
    desk.shell_open().fail_shell_open(code);
    auto opened = shell_open(desk.shell_open(), "https://example.org/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "The shell couldn't open the link (error " + std::to_string(code) + ")");
  }
}

TEST(ClaimAppUserModelId, RefusalIsOneWarningLine) {
  sim::SimDesktop desk;
  testing::LogCapture log;
  claim_app_user_model_id(desk, "app.vellumo.desktop");
  EXPECT_TRUE(log.lines().empty());

  desk.fail_claim_app_id("The parameter is incorrect.");
  claim_app_user_model_id(desk, "bad id");
  // Comparing the whole list proves that the refusal logs exactly one line and the earlier success
  // none.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN|vellumo_lib::platform::imp|couldn't claim the AppUserModelID "
                                                  "bad id: The parameter is incorrect."});
  // The desktop records the refused id as well, so this shows both claims reached it.
  EXPECT_EQ(desk.claimed_app_ids(), (std::vector<std::string>{"app.vellumo.desktop", "bad id"}));
}

}  // namespace
}  // namespace vellumo::platform
