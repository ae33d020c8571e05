// The web process's memory budget as WebKit takes it: the settings the pages' web
// context is made with read back through WebKit's own getters. WebKit refuses a line
// that does not fit the lines already set (with a GLib critical) and keeps its own.
#include <gtest/gtest.h>

#include "shell/gtk/page_memory.hpp"
#include "shell/gtk/page_server.hpp"

namespace vellumo::shell::gtk {
namespace {

TEST(PageMemory, TheWebContextIsMadeWithTheBudgetsLines) {
  const auto settings = page_memory_settings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings.get()), page_memory::kBudgetMb);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings.get()), page_memory::kReleaseAt);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings.get()), page_memory::kCollectAt);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_poll_interval(settings.get()), page_memory::kPollSeconds);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_kill_threshold(settings.get()), 0);
}

}  // namespace
}  // namespace vellumo::shell::gtk
