#include "app/hotkey_handler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"

namespace vellumo::app::testing {
namespace {

class HotkeyHandlerTest : public AppFixture {};

// A press toggles the popup; only a release seen since the summon lets the next
// press close it, so holding the key down keeps the popup it opened.
TEST_F(HotkeyHandlerTest, PressesToggleThePopupAndReleasesOnlySetTheFlag) {
  const shell::Hotkey key{shell::modifier::kControl | shell::modifier::kAlt, "KeyV"};
  state_.hotkey_released.store(true);

  sim_.hotkeys().press(key);
  EXPECT_TRUE(*sim_.is_visible("popup"));
  EXPECT_FALSE(state_.hotkey_released.load());

  sim_.hotkeys().press(key);  // still held
  EXPECT_TRUE(*sim_.is_visible("popup"));

  // The release is reported on the service's own thread.
  sim_.clear_trace();
  std::thread watcher([&] { sim_.hotkeys().release(key); });
  watcher.join();
  EXPECT_TRUE(state_.hotkey_released.load());
  EXPECT_TRUE(sim_.trace().empty());

  sim_.hotkeys().press(key);
  EXPECT_FALSE(*sim_.is_visible("popup"));
}

}  // namespace
}  // namespace vellumo::app::testing
