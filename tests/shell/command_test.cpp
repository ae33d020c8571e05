#include "shell/command.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"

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

// A shell that carries texts gets a written answer as it is, once; any other shell
// gets it read back into a value, and a text that is not JSON rejects the call.
TEST(Reply, AWrittenAnswerReachesEachShellInItsOwnForm) {
  const auto text = std::make_shared<const std::string>(R"({"snippets":[],"revision":3})");
  std::vector<WrittenJson> as_text;
  std::vector<CommandResult> as_values;
  {
    Reply reply([&](CommandResult r) { as_values.push_back(std::move(r)); },
                [&](WrittenJson t) { as_text.push_back(std::move(t)); });
    reply.resolve_written(text);
    reply.resolve_written(text);
    reply.resolve(json::Value("late"));
  }
  ASSERT_EQ(as_text.size(), 1u);
  EXPECT_EQ(as_text[0], text) << "the very text, not a copy";
  EXPECT_TRUE(as_values.empty());

  const std::vector<std::pair<std::string, CommandResult>> cases = {
      {*text, CommandResult(*json::parse(*text))},
      {"{\"snippets\":", std::unexpected(json::Value(std::string(Reply::kUnreadableText)))},
  };
  for (const auto& [written, expected] : cases) {
    std::optional<CommandResult> delivered;
    Reply reply([&](CommandResult r) { delivered = std::move(r); });
    reply.resolve_written(std::make_shared<const std::string>(written));
    EXPECT_EQ(delivered, expected) << written;
  }
}

TEST(Reply, NotFoundTextNamesTheCommand) { EXPECT_EQ(command_not_found_text("Get_config"), "command Get_config not found"); }

}  // namespace
}  // namespace vellumo::shell
