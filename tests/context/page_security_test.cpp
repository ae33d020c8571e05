// The page policies, and which shell commands a page may call from which window.
#include <gtest/gtest.h>

#include <array>

#include "context/page_policy.hpp"
#include "context/shell_grants.hpp"

namespace vellumo::context {
namespace {

// Holds the page policies and the shell's command rules to literal expectations, so a change to
// either must be repeated here. The policy tests compare whole strings: the two constants, then
// what page_policy builds from a list of script hashes. The grants test runs each table row
// through shell_command_allowed with the set from shell_grants(), where window, command and origin
// must all fit for a yes.
TEST(PagePolicy, ExactTexts) {
  EXPECT_EQ(kPagePolicy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'");
  // The dev text differs in two places: scripts may also be inline, and connect-src adds port 5173
  // on localhost over ws and http. The exact comparison above keeps both out of kPagePolicy.
  EXPECT_EQ(kDevPagePolicy,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self'; connect-src 'self' ws://localhost:5173 http://localhost:5173; "
            "object-src 'none'; base-uri 'self'; form-action 'none'");
  // An empty list must leave no trace, not even a second space after script-src 'self'.
  EXPECT_EQ(page_policy({}), kPagePolicy);
}

TEST(PagePolicy, HashesGoToScriptsOnlyAndInOrder) {
  // Each entry brings its own single quotes, which a policy needs around a hash. Two different
  // values make a swapped order show.
  constexpr std::array<std::string_view, 2> kHashes{"'sha256-AAA='", "'sha256-BBB='"};
  // style-src must stay without hashes: browsers ignore 'unsafe-inline' in a directive that has
  // one, so inline styles would stop working.
  EXPECT_EQ(page_policy(kHashes),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; "
            "form-action 'none'");
}

TEST(ShellGrants, OnlyEventsDragMaximizeAndThePopupsKeyMarkFromOwnPages) {
  struct Case {
    std::string_view window, command;
    PageOrigin origin;
    bool allowed;
  };
  // Several rows differ in one field only: key_taken is allowed for popup and refused for main,
  // and listen from main is allowed for Own and refused for Foreign. A new grant needs such
  // refused rows too, since yes rows alone would also pass with a check that allows everything.
  constexpr Case kCases[] = {
      {"main", "plugin:event|listen", PageOrigin::Own, true},
      {"popup", "plugin:event|listen", PageOrigin::Own, true},
      {"main", "plugin:event|unlisten", PageOrigin::Own, true},
      {"popup", "plugin:event|unlisten", PageOrigin::Own, true},
      {"main", "plugin:window|start_dragging", PageOrigin::Own, true},
      {"popup", "plugin:window|start_dragging", PageOrigin::Own, true},
      {"main", "plugin:window|internal_toggle_maximize", PageOrigin::Own, true},
      {"popup", "plugin:window|internal_toggle_maximize", PageOrigin::Own, true},
      // The mark the shell sends through the popup's key queue is the popup's alone.
      {"popup", "plugin:window|key_mark_reached", PageOrigin::Own, true},
      {"main", "plugin:window|key_mark_reached", PageOrigin::Own, false},
      {"popup", "plugin:window|key_mark_reached", PageOrigin::Foreign, false},
      {"popup", "plugin:window|key_taken", PageOrigin::Own, true},
      {"main", "plugin:window|key_taken", PageOrigin::Own, false},
      {"popup", "plugin:window|hand_back_key", PageOrigin::Own, true},
      {"main", "plugin:window|keys_go_back", PageOrigin::Own, false},
      // Whatever moves, sizes, shows, hides or focuses a window is the native side's.
      {"main", "plugin:window|set_size", PageOrigin::Own, false},
      {"popup", "plugin:window|hide", PageOrigin::Own, false},
      {"popup", "plugin:window|set_focus", PageOrigin::Own, false},
      {"main", "plugin:window|close", PageOrigin::Own, false},
      // Commands the shell's defaults would offer, and other facilities, are refused too.
      {"main", "plugin:event|emit", PageOrigin::Own, false},
      {"popup", "plugin:app|version", PageOrigin::Own, false},
      {"main", "plugin:path|resolve_directory", PageOrigin::Own, false},
      {"popup", "plugin:tray|set_tooltip", PageOrigin::Own, false},
      {"main", "plugin:autostart|enable", PageOrigin::Own, false},
      {"popup", "plugin:global-shortcut|register", PageOrigin::Own, false},
      {"main", "plugin:log|log", PageOrigin::Own, false},
      {"popup", "plugin:updater|install", PageOrigin::Own, false},
      // Exact names and labels only.
      {"main", "plugin:event|listen ", PageOrigin::Own, false},
      {"main", "Plugin:event|listen", PageOrigin::Own, false},
      {"main", "listen", PageOrigin::Own, false},
      {"Main", "plugin:event|listen", PageOrigin::Own, false},
      {"", "plugin:event|listen", PageOrigin::Own, false},
      {"other", "plugin:window|start_dragging", PageOrigin::Own, false},
      // Granted commands are still refused to a page that is not the program's own.
      {"main", "plugin:event|listen", PageOrigin::Foreign, false},
      {"popup", "plugin:window|start_dragging", PageOrigin::Foreign, false},
  };
  for (const Case& c : kCases) {
    // EXPECT lets the remaining rows run after a failure, so the message has to name the row.
    EXPECT_EQ(shell_command_allowed(shell_grants(), c.window, c.command, c.origin), c.allowed)
        << c.window << " " << c.command << " " << (c.origin == PageOrigin::Own ? "own" : "foreign");
  }
}

}  // namespace
}  // namespace vellumo::context
