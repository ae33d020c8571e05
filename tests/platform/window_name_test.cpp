/*
 * Checks how a window's title, or its class when the title is missing or blank, becomes a short
 * name fit for a sentence. Each case sets up one window in a fresh SimForeground and compares the
 * result of window_name.
 */
#include "platform/window_name.hpp"

#include <gtest/gtest.h>

#include "platform/sim/sim_foreground.hpp"

namespace vellumo::platform {
namespace {

struct NameCase {
  const char* name;
  std::optional<std::string> title, window_class, expected;
};

TEST(WindowName, TheTitleElseTheClassTidiedForASentence) {
  const std::string sixty_one(61, 'x');
  // Each é is two bytes in UTF-8. In the last case the twenty blanks shrink to one first, leaving
  // 30 + 1 + 31 = 62 characters; 59 are kept, 30 + 1 + 28, and the ellipsis makes sixty.
  const auto e_acute = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "é";
    return out;
  };
  const NameCase cases[] = {
      {"title", "notes.md - Editor", "Gedit", "notes.md - Editor"},
      {"blank runs and control characters made one blank", "  a\t\tb\n\x1b c  ", "Gedit", "a b c"},
      {"ill-formed UTF-8 mended", "caf\xC3", std::nullopt, "caf\xEF\xBF\xBD"},
      {"no title: the class", std::nullopt, "XTerm", "XTerm"},
      {"a blank title: the class", " \t ", "XTerm", "XTerm"},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"sixty characters kept", std::string(60, 'x'), std::nullopt, std::string(60, 'x')},
      {"longer cut to sixty with an ellipsis", sixty_one, std::nullopt, std::string(59, 'x') + "…"},
      {"cut by characters, not bytes", std::string(30, 'x') + std::string(20, ' ') + e_acute(31), std::nullopt,
       std::string(30, 'x') + " " + e_acute(28) + "…"},
  };
  for (const NameCase& c : cases) {
    sim::SimForeground foreground;
    foreground.add_window(0x51, 7, c.window_class);
    foreground.set_title(0x51, c.title);
    EXPECT_EQ(window_name(foreground, 0x51), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vellumo::platform
