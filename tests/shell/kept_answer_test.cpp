#include "shell/kept_answer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vellumo::shell {
namespace {

WrittenJson written(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// The number in "kept:<n>..." at the front of a reply.
std::uint64_t number_of(const std::string& reply) {
  return std::stoull(reply.substr(kKeptPrefix.size()));
}

// A library rewritten for one use count crosses as the digit that changed; a call that
// holds the same text gets the number alone; a call holding anything else, or a change
// of most of the text, gets the whole answer.
TEST(KeptText, AnswersEachCallWithWhatItsBridgeLacks) {
  const std::string head = R"({"snippets":[{"title":"é 😀 )" + std::string(200, 'x') + R"(","uses":)";
  const WrittenJson used_once = written(head + R"(1}],"revision":4})");
  const WrittenJson used_twice = written(head + R"(2}],"revision":5})");
  KeptText kept;
  EXPECT_EQ(kept.short_reply(0), std::nullopt);
  EXPECT_TRUE(kept.take(used_once));
  EXPECT_FALSE(kept.take(used_once));
  const std::string whole = kept.whole_reply();
  const std::uint64_t first = number_of(whole);
  EXPECT_EQ(whole, "kept:" + std::to_string(first) + ":{\"ok\":" + *used_once + "}");
  EXPECT_EQ(kept.short_reply(0), std::nullopt);
  EXPECT_EQ(kept.short_reply(first), "kept:" + std::to_string(first));
  EXPECT_EQ(kept.short_reply(first + 7), std::nullopt);

  EXPECT_TRUE(kept.take(used_twice));
  const std::uint64_t second = number_of(kept.whole_reply());
  EXPECT_GT(second, first);
  // In the page's units: é is one and 😀 two, and the answer's {"ok": and } count too.
  const std::size_t front = 6 + head.size() - 3;
  EXPECT_EQ(kept.short_reply(first), "kept:" + std::to_string(second) + "~" + std::to_string(first) + "," +
                                         std::to_string(front) + ",2:2}],\"revision\":5");
  EXPECT_EQ(kept.short_reply(second), "kept:" + std::to_string(second));

  // Most of the text changed: the whole goes.
  EXPECT_TRUE(kept.take(written(R"({"snippets":[],"revision":6})")));
  EXPECT_EQ(kept.short_reply(second), std::nullopt);
}

}  // namespace
}  // namespace vellumo::shell
