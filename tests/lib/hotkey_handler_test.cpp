/*
 * Checks how the text of a hotkey is labelled and parsed, which messages the user gets about it,
 * and how presses and releases drive the popup. The label, parsing and failure message tests call
 * plain functions with tables or fixed strings. The others run on the app fixture, where simulated
 * presses and keyboard layouts stand in for the desktop. They share the flag behind
 * hotkey_released(), which a press clears and a release sets again, so the order of steps in the
 * press test matters.
 */
#include "lib/hotkey_handler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"

namespace vellumo::lib::testing {
namespace {

using ::testing::ElementsAre;

TEST(HotkeyLabel, Table) {
  // The text is split at each plus sign and empty pieces are kept, so "+" gives two. Only the
  // first character of a piece is raised and the rest is left alone, as CTRL shows.
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"ctrl+alt+v", {"Ctrl", "Alt", "V"}},
      {"ctrl+shift+f12", {"Ctrl", "Shift", "F12"}},
      {"ctrl+", {"Ctrl", ""}},
      {"+", {"", ""}},
      {"", {""}},
      {"ctrl++a", {"Ctrl", "", "A"}},
      {"ßig+éa", {"SSig", "Éa"}},  // full mapping: one character may become two
      {"CTRL+x", {"CTRL", "X"}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(hotkey_label(text), pieces) << text;
  EXPECT_EQ(hotkey_label_text("ctrl+alt+v"), "Ctrl+Alt+V");
}

TEST(ParseHotkeyOrDefault, Table) {
  using namespace shell::modifier;
  const shell::Hotkey fallback{kControl | kAlt, "KeyV"};
  const std::pair<std::string_view, shell::Hotkey> cases[] = {
      {"ctrl+shift+k", {kControl | kShift, "KeyK"}},
      {"ctrl+alt+v", fallback},
      {"f2", fallback},         // no modifier
      {"ctrl+alt+", fallback},  // does not parse
      {"banana+q", fallback},
      {"", fallback},
  };
  for (const auto& [text, hotkey] : cases) EXPECT_EQ(parse_hotkey_or_default(text), hotkey) << text;
}

TEST(HotkeyFailedMessage, NamesTheTextAndTheServicesError) {
  // The combination appears as it was typed, not in the label form that the layout notice uses.
  EXPECT_EQ(hotkey_failed_message("ctrl+alt+v", "BadAccess"),
            "Couldn't register the hotkey ctrl+alt+v (BadAccess). Another program probably owns it — choose a "
            "different combination under Settings → Global hotkey.");
}

class HotkeyHandlerTest : public AppFixture {};

// A press toggles the popup; only a release seen since the summon lets the next
// press close it, so holding the key down keeps the popup it opened.
TEST_F(HotkeyHandlerTest, PressesToggleThePopupAndReleasesOnlySetTheFlag) {
  const shell::Hotkey key{shell::modifier::kControl | shell::modifier::kAlt, "KeyV"};
  // Starts from the released state, so the second press below is refused a toggle because of the
  // first press and not because of the flag's starting value.
  hotkey_released().store(true);

  sim_.hotkeys().press(key);
  EXPECT_TRUE(*sim_.is_visible("popup"));
  EXPECT_FALSE(hotkey_released().load());

  sim_.hotkeys().press(key);  // still held
  EXPECT_TRUE(*sim_.is_visible("popup"));

  // The release is reported on the service's own thread.
  sim_.clear_trace();
  std::thread watcher([&] { sim_.hotkeys().release(key); });
  // Joining first ensures that the release is finished before the flag and the trace are looked
  // at.
  watcher.join();
  EXPECT_TRUE(hotkey_released().load());
  // The trace was cleared just before the release, so an empty one shows that the release did
  // nothing beyond setting the flag.
  EXPECT_TRUE(sim_.trace().empty());

  sim_.hotkeys().press(key);
  EXPECT_FALSE(*sim_.is_visible("popup"));
}

TEST_F(HotkeyHandlerTest, LayoutNoticeForACtrlAltCharacter) {
  desk_.layouts().add_layout({0x4070407, "German", std::nullopt, std::nullopt});
  desk_.layouts().set_char(0x4070407, 'Q', false, "@");

  // Of the three calls one leaves a notice: Ctrl+Shift is not the pair that types the character,
  // and the last text names no key.
  hotkey_layout_notice(app_, "ctrl+alt+q");
  hotkey_layout_notice(app_, "ctrl+shift+q");
  hotkey_layout_notice(app_, "ctrl+alt+");

  // The lambda returns the queue by value, so the checks below work on a copy.
  const auto notices = state_.notices.with([](auto& q) { return q; });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "hotkey-layout");
  EXPECT_EQ(notices[0].message,
            "On your German keyboard layout, Ctrl+Alt+Q is how you type @, and Vellumo takes it while it runs. "
            "Choose another combination under Settings → Global hotkey.");
}

}  // namespace
}  // namespace vellumo::lib::testing
