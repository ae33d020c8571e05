/*
 * Checks how a hotkey's text is shown, parsed and talked about. The label and parse tests run
 * tables of texts through pure functions. The notice test needs a simulated desktop, because the
 * outcome depends on what the keyboard layout types with the combination.
 */
#include "hotkeys/hotkey_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/sim_app.hpp"

namespace vellumo::hotkeys {
namespace {

// Each `+` splits, and empty pieces are kept, so `ctrl++a` gives three pieces and an empty text
// gives one. Only the first character of a piece is raised; the rest stays as typed.
TEST(HotkeyLabel, Table) {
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
  // Shift alone is enough for F2 or ArrowUp but not for A, while Ctrl with Shift is accepted for K
  // and Space.
  const std::pair<std::string_view, shell::Hotkey> cases[] = {
      {"ctrl+shift+k", {kControl | kShift, "KeyK"}},
      {"ctrl+alt+v", fallback},
      {"f2", fallback},         // no modifier
      {"shift+a", fallback},    // Shift alone with a key that types
      {"shift+f2", {kShift, "F2"}},
      {"shift+arrowup", {kShift, "ArrowUp"}},
      {"ctrl+shift+space", {kControl | kShift, "Space"}},
      {"ctrl+alt+", fallback},  // does not parse
      {"banana+q", fallback},
      {"", fallback},
  };
  for (const auto& [text, hotkey] : cases) EXPECT_EQ(parse_hotkey_or_default(text), hotkey) << text;
}

TEST(HotkeyFailedMessage, NamesTheTextAndTheServicesError) {
  // The text appears as it was configured, in lower case, unlike the notice below, which uses the
  // label form.
  EXPECT_EQ(hotkey_failed_message("ctrl+alt+v", "BadAccess"),
            "Couldn't register the hotkey ctrl+alt+v (BadAccess). Another program probably owns it — choose a "
            "different combination under Settings → Global hotkey.");
}

TEST(HotkeyLayoutNotice, ForACtrlAltCharacter) {
  vellumo::testing::SimApp sim;
  sim.desk.layouts().add_layout({0x4070407, "German", std::nullopt, std::nullopt});
  sim.desk.layouts().set_char(0x4070407, 'Q', false, "@");

  // Only this call leaves a notice: the second combination has no Alt, and the third names no key.
  hotkey_layout_notice(sim.app, "ctrl+alt+q");
  hotkey_layout_notice(sim.app, "ctrl+shift+q");
  hotkey_layout_notice(sim.app, "ctrl+alt+");

  // The lambda returns by value, so the checks below work on a copy of the queue.
  const auto notices = sim.state.notices.with([](auto& q) { return q; });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, "hotkey-layout");
  EXPECT_EQ(notices[0].message,
            "On your German keyboard layout, Ctrl+Alt+Q is how you type @, and Vellumo takes it while it runs. "
            "Choose another combination under Settings → Global hotkey.");
}

}  // namespace
}  // namespace vellumo::hotkeys
