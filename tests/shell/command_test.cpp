#include "shell/command.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vellumo::shell {
namespace {

TEST(Reply, OnlyTheFirstAnswerReachesThePage) {
  std::vector<CommandResult> delivered;
  {
    Reply reply([&](CommandResult r) { delivered.push_back(std::move(r)); });
    Reply copy = reply;  // e.g. captured by an asynchronous task
    copy.resolve(json::Value("pasted"));
    reply.reject(json::Value("late"));
    EXPECT_TRUE(reply.answered());
  }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], CommandResult(json::Value("pasted")));
}

// A task that drops its reply without answering must not leave the page waiting.
TEST(Reply, LastCopyGoneUnansweredRejectsTheCall) {
  std::optional<CommandResult> delivered;
  {
    Reply reply([&](CommandResult r) { delivered = std::move(r); });
    Reply copy = reply;
  }
  ASSERT_TRUE(delivered);
  ASSERT_FALSE(delivered->has_value());
  EXPECT_EQ(delivered->error(), json::Value(std::string(Reply::kUnansweredText)));
}

TEST(Reply, NotFoundTextNamesTheCommand) { EXPECT_EQ(command_not_found_text("Get_config"), "command Get_config not found"); }

}  // namespace
}  // namespace vellumo::shell
