/*
 * Sends a table of page messages through route_page_message and compares each reply, byte for
 * byte, with the envelope expected. One handler answers the program's own commands, while the
 * "plugin:" commands go by what the calling window is granted and reach the recording window
 * actions. A shared log collects what those actions were told, so a second check can prove that
 * refused calls set nothing in motion. A separate test checks the script text that carries an
 * event to a page.
 */
#include "shell/page_calls.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vellumo::shell {
namespace {

// How one page message is answered, by the text its bridge reads.
struct RouteCase {
  // Grants go by this label: "popup" may call key_taken, while the same call from "main" is
  // refused with the label quoted in the error.
  std::string_view label;
  // When false, even a plain program command is refused before the handler sees it: the echo row
  // with false gets an error and leaves no "called echo" in the log.
  bool own_page;
  std::string_view message;
  std::string_view envelope;
};

// Row order matters, because all rows write to one log that is compared as a whole at the end. A
// new or moved row that reaches a window action or a program command needs the same change in that
// list.
constexpr RouteCase kRoutes[] = {
    {"popup", true, R"({"cmd":"echo","args":{"n":1}})", R"({"ok":{"label":"popup","n":1}})"},
    {"main", true, R"({"cmd":"echo"})", R"({"ok":{"label":"main"}})"},
    {"popup", true, R"({"cmd":"refuse"})", R"({"error":{"kind":"stale","revision":3}})"},
    {"popup", true, R"({"cmd":"nope"})", R"({"error":"command nope not found"})"},
    {"popup", true, R"({"cmd":"throws"})", R"({"error":"command throws failed"})"},
    {"popup", true, R"({"cmd":"plugin:window|start_dragging"})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|key_mark_reached"})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|key_mark_reached","args":{"mark":2}})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|key_mark_reached","args":{"mark":-2}})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|key_mark_reached","args":{"mark":"3"}})", R"({"ok":null})"},
    {"main", true, R"({"cmd":"plugin:window|key_mark_reached"})",
     R"({"error":"plugin:window|key_mark_reached is not allowed in the window \"main\""})"},
    {"popup", true, R"({"cmd":"plugin:window|key_taken"})", R"({"ok":null})"},
    {"main", true, R"({"cmd":"plugin:window|key_taken"})",
     R"({"error":"plugin:window|key_taken is not allowed in the window \"main\""})"},
    {"popup", true, R"({"cmd":"plugin:window|keys_go_back"})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|hand_back_key","args":{"code":"KeyA","down":false}})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|hand_back_key","args":{"code":"KeyA"}})",
     R"({"error":"hand_back_key takes {\"code\": text, \"down\": true or false}"})"},
    {"main", true, R"({"cmd":"plugin:window|keys_go_back"})",
     R"({"error":"plugin:window|keys_go_back is not allowed in the window \"main\""})"},
    {"main", true, R"({"cmd":"plugin:event|listen"})", R"({"ok":null})"},
    {"popup", true, R"({"cmd":"plugin:window|set_size"})",
     R"({"error":"plugin:window|set_size is not allowed in the window \"popup\""})"},
    // A label the grants do not name gets nothing, whatever it asks.
    {"other", true, R"({"cmd":"plugin:window|start_dragging"})",
     R"({"error":"plugin:window|start_dragging is not allowed in the window \"other\""})"},
    {"popup", false, R"({"cmd":"echo"})", R"({"error":"command echo refused: the page is not one of this program's"})"},
    {"popup", true, R"({"args":{}})", R"({"error":"the page sent something that is not a command call"})"},
    {"popup", true, R"(not json)", R"({"error":"the page sent something that is not a command call"})"},
};

TEST(RoutePageMessage, AnswersAndRefusals) {
  std::vector<std::string> drags;
  // Returning false means the name is not one of the handler's, which the page reads as "command
  // nope not found".
  const CommandHandler handler = [](CommandCall& call) {
    if (call.name == "echo") {
      // A call may come without args, as the "main" echo row does, so the handler then starts from
      // an empty object.
      json::Object o = call.args.if_object() ? *call.args.if_object() : json::Object{};
      // Added after n, yet expected before it in {"label":"popup","n":1}: the reply's key order is
      // not the order of insertion.
      o.insert_or_assign("label", call.window_label);
      call.reply.resolve(json::Value(std::move(o)));
    } else if (call.name == "refuse") {
      // The rejection stays an object under "error", so a page can read its kind and revision
      // instead of parsing a sentence.
      call.reply.reject(json::Object::from_members({{"kind", "stale"}, {"revision", 3}}));
    } else if (call.name == "throws") {
      // The exception's own text must not reach the page: the expected envelope says only "command
      // throws failed".
      throw std::runtime_error("prompt text");
    } else {
      return false;
    }
    return true;
  };
  // The actions are filled in by position. The mark is optional: a missing one, -2 and the text
  // "3" all arrive empty and are logged as "mark", while 2 is logged as "mark 2".
  const WindowActions actions{[&] { drags.push_back("drag"); }, [&] { drags.push_back("maximize"); },
                              [&](std::optional<std::uint32_t> mark) {
                                drags.push_back(mark ? "mark " + std::to_string(*mark) : "mark");
                              },
                              [&] { drags.push_back("taken"); }, [&] { drags.push_back("go back"); },
                              [&](std::string code, bool down) { drags.push_back(code + (down ? " down" : " up")); },
                              [&](std::string_view name) { drags.push_back("called " + std::string(name)); }};
  for (const RouteCase& c : kRoutes) {
    std::string envelope;
    // The reply writes into a local of this loop turn, so it has to come before the call returns.
    // Without a reply the envelope stays empty and matches no row.
    route_page_message(c.message, PageCaller{c.label, c.own_page}, context::shell_grants(), handler, actions,
                       Reply([&](CommandResult r) { envelope = reply_envelope(r); }));
    EXPECT_EQ(envelope, c.envelope) << c.label << " " << c.message;
  }
  // Only a whole number from 1 on names a mark; the program's commands are told before
  // they run, those of a page that is not the program's are not.
  EXPECT_EQ(drags, (std::vector<std::string>{"called echo", "called echo", "called refuse", "called nope",
                                             "called throws", "drag", "mark", "mark 2", "mark", "mark", "taken",
                                             "go back", "KeyA up"}));
}

// The script tests for the bridge object first, so in a page that has none it does nothing instead
// of raising an error.
TEST(DispatchScript, CarriesTheEventNameQuotedAndThePayloadAsJson) {
  EXPECT_EQ(dispatch_script("popup-shown", json::Value(nullptr)),
            R"(window.__VELLUMO_IPC__ && window.__VELLUMO_IPC__.dispatch("popup-shown",null);)");
  // A quote inside the event name has to be escaped, or it would end the string literal early and
  // break the script.
  EXPECT_EQ(dispatch_script("a\"b", json::Object::from_members({{"t", "x\"y"}})),
            R"(window.__VELLUMO_IPC__ && window.__VELLUMO_IPC__.dispatch("a\"b",{"t":"x\"y"});)");
}

}  // namespace
}  // namespace vellumo::shell
