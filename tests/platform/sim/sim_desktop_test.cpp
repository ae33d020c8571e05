#include "platform/sim/sim_desktop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vellumo::platform::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The sequence number is what tells the program's own write from the user's next
// copy, so its steps must match a real clipboard's: one per changed generation.
TEST(SimClipboard, SequenceMovesOncePerChangedGenerationAndOnEveryOutsideCopy) {
  SimClipboard cb;
  const auto s0 = cb.sequence_number();

  ASSERT_TRUE(cb.open());
  cb.close();
  EXPECT_EQ(cb.sequence_number(), s0);  // opened and closed without change

  ASSERT_TRUE(cb.open());
  const auto fmt = cb.register_format("CanIncludeInClipboardHistory");
  ASSERT_TRUE(fmt);
  EXPECT_TRUE(cb.empty());
  EXPECT_TRUE(cb.set_text("pasted"));
  EXPECT_TRUE(cb.set_data(*fmt, {0, 0, 0, 0}));
  EXPECT_EQ(cb.sequence_number(), s0);  // still open: not yet a new generation
  cb.close();
  EXPECT_EQ(cb.sequence_number(), s0 + 1);

  cb.external_copy("pasted");  // the same text copied again by the user still counts
  EXPECT_EQ(cb.sequence_number(), s0 + 2);
  EXPECT_FALSE(cb.has("CanIncludeInClipboardHistory"));
  EXPECT_THAT(cb.misuse(), IsEmpty());
}

TEST(SimClipboard, HeldClipboardAndWrongStateCallsAreVisible) {
  SimClipboard cb;
  cb.fail_opens(2);
  EXPECT_FALSE(cb.open());
  EXPECT_FALSE(cb.open());
  EXPECT_TRUE(cb.open());
  EXPECT_FALSE(cb.open());  // opening twice is a fault of the caller
  cb.close();
  EXPECT_FALSE(cb.get_text());  // reading while closed
  EXPECT_THAT(cb.calls(), ElementsAre("open refused", "open refused", "open", "open refused", "close",
                                      "get_text failed"));
  EXPECT_THAT(cb.misuse(), ElementsAre("open while open", "get_text while closed"));
}

TEST(SimSpawner, JobsRunOnDemandInOrderIncludingJobsTheyStart) {
  SimSpawner spawner;
  std::vector<std::string> ran;
  spawner.spawn("paste worker", [&] {
    ran.push_back("paste");
    spawner.spawn("manager release", [&] { ran.push_back("release"); });
  });
  spawner.spawn("quit watchdog", [&] { throw std::runtime_error("prompt text"); });
  EXPECT_THAT(spawner.pending_names(), ElementsAre("paste worker", "quit watchdog"));
  EXPECT_TRUE(ran.empty());

  EXPECT_EQ(spawner.run_all(), 3u);
  EXPECT_THAT(ran, ElementsAre("paste", "release"));
  EXPECT_THAT(spawner.threw(), ElementsAre("quit watchdog"));

  spawner.fail_spawns(1);
  EXPECT_FALSE(spawner.spawn("refused", [] {}));
  EXPECT_TRUE(spawner.spawn("next", [] {}));
}

TEST(SimSingleInstance, SecondLaunchHandsItsMessageToTheFirst) {
  auto registry = std::make_shared<SimInstanceRegistry>();
  SimDesktop first(registry);
  SimDesktop second(registry);
  std::vector<std::string> received;
  auto a = first.single_instance().claim("app.id", "ignored", [&](std::string m) { received.push_back(m); });
  auto b = second.single_instance().claim("app.id", "/home|vellumo|--hidden", [](std::string) {});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, InstanceRole::First);
  EXPECT_EQ(*b, InstanceRole::HandedOver);
  EXPECT_THAT(received, ElementsAre("/home|vellumo|--hidden"));
}

}  // namespace
}  // namespace vellumo::platform::sim
