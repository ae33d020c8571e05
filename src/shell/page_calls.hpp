#pragma once
// A page's calls and events as text, whatever carries them. The page's bridge script
// posts {"cmd":name,"args":...}; the answer travels back as {"ok":value} or
// {"error":value}; an event reaches a page by running dispatch_script in it. The GTK
// shell and the page-test host both route through here, so a page is answered and
// refused alike under either.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "context/shell_grants.hpp"
#include "json/value.hpp"
#include "shell/command.hpp"

namespace vellumo::shell {

// The answer text of a call: {"ok":value} or {"error":value}, compact.
std::string reply_envelope(const CommandResult& result);

// The script that hands an event to the page's bridge; harmless where the page has none.
std::string dispatch_script(std::string_view event, const json::Value& payload);

// What the shell does for the window commands the grants allow.
struct WindowActions {
  std::function<void()> start_dragging;
  std::function<void()> toggle_maximize;
  // The page took the mark the shell sent through its key queue (the hotkey pressed
  // while the window showed): every key typed before the press has reached the page.
  // The page says which mark it took ({"mark": n}, counted from 1 since it loaded), or
  // nothing (nullopt).
  std::function<void(std::optional<std::uint32_t> mark)> key_mark_reached;
  // The page took a key: it is on its way through the keys ahead of a mark.
  std::function<void()> key_taken;
  // The page is leaving (it asked to be hidden): keys typed from now on are for the
  // window that gets the focus back, and the keys the page still gets it hands back.
  std::function<void()> keys_go_back;
  // A key the page got while leaving, handed back: its place on the keyboard as the
  // page names it (KeyboardEvent.code) and whether it went down or up.
  std::function<void(std::string code, bool down)> hand_back_key;
  // The page called the program's command `name` (one of the handler's, not the
  // shell's), before the handler runs it.
  std::function<void(std::string_view name)> command_called;
};

// Where a call came from, as the carrier knows it (never as the message says).
struct PageCaller {
  std::string_view window_label;  // the label of the view that sent the message
  bool own_page = false;          // whether that view shows one of the program's pages
};

// Answers one page message exactly once through `reply`: a message that is not a call
// is refused, a call from a page that is not the program's is refused, "plugin:..."
// calls go to the shell's own commands as far as `grants` allow them for the caller,
// and every other name goes to `handler` (a name it does not know is refused as not
// found; a handler that throws gets "command <name> failed" and a log line).
void route_page_message(std::string_view text, const PageCaller& caller, std::span<const context::ShellGrant> grants,
                        const CommandHandler& handler, const WindowActions& actions, const Reply& reply);

}  // namespace vellumo::shell
