/*
 * Turns the text a page posts into a native action or a program command, and builds the text that
 * goes back to a page. route_page_message parses the message and checks where it came from, then
 * sends plugin names to run_shell_command, which checks the grants, and other names to the
 * handler. The outcome goes through the caller's Reply. reply_envelope and dispatch_script only
 * build strings and keep no state.
 */
#include "shell/page_calls.hpp"

#include <limits>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"

namespace vellumo::shell {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";

// The mark a page names in its arguments ({"mark": n}, a whole number from 1), or none.
std::optional<std::uint32_t> mark_number(const json::Value* args) {
  // No arguments, no mark and a mark outside 1 to 4294967295 all give nullopt. A mark of -3 fails
  // the signed test, leaves n at 0 and is dropped by the range check; 4294967296 would become 0 in
  // the cast if that check did not stop it first.
  const json::Value* mark = args ? args->find("mark") : nullptr;
  if (!mark) return std::nullopt;
  std::uint64_t n = 0;
  if (const std::uint64_t* u = mark->if_u64())
    n = *u;
  else if (const std::int64_t* i = mark->if_i64(); i && *i > 0)
    n = static_cast<std::uint64_t>(*i);
  if (n < 1 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// The shell's own commands, as far as the grants allow them for the sending window.
void run_shell_command(const std::string& name, const json::Value* args, const PageCaller& caller,
                       std::span<const context::ShellGrant> grants, const WindowActions& actions,
                       const Reply& reply) {
  // The grants are asked before the name is looked at, so an unknown plugin name without a grant
  // is refused as not allowed, not as not found. The origin can be given as Own because
  // route_page_message has already turned other pages away.
  if (!context::shell_command_allowed(grants, caller.window_label, name, context::PageOrigin::Own)) {
    reply.reject(json::Value(name + " is not allowed in the window \"" + std::string(caller.window_label) + "\""));
    return;
  }
  // An action left empty is skipped, and the call still resolves with null.
  if (name == "plugin:window|start_dragging") {
    if (actions.start_dragging) actions.start_dragging();
  } else if (name == "plugin:window|internal_toggle_maximize") {
    if (actions.toggle_maximize) actions.toggle_maximize();
  } else if (name == "plugin:window|key_mark_reached") {
    if (actions.key_mark_reached) actions.key_mark_reached(mark_number(args));
  } else if (name == "plugin:window|key_taken") {
    if (actions.key_taken) actions.key_taken();
  } else if (name == "plugin:window|keys_go_back") {
    if (actions.keys_go_back) actions.keys_go_back();
  } else if (name == "plugin:window|hand_back_key") {
    const json::Value* code = args ? args->find("code") : nullptr;
    const json::Value* down = args ? args->find("down") : nullptr;
    // if_bool gives a pointer, so this tests that a boolean is there, not that it is true:
    // {"down": false} passes.
    if (!code || !code->is_string() || !down || !down->if_bool()) {
      reply.reject(json::Value(std::string("hand_back_key takes {\"code\": text, \"down\": true or false}")));
      return;
    }
    if (actions.hand_back_key) actions.hand_back_key(*code->if_string(), *down->if_bool());
  } else if (name != "plugin:event|listen" && name != "plugin:event|unlisten") {
    // Listening needs nothing native: every event reaches every page, whose bridge
    // keeps the listeners.
    reply.reject(json::Value(command_not_found_text(name)));
    return;
  }
  reply.resolve(json::Value(nullptr));
}

}  // namespace

std::string reply_envelope(const CommandResult& result) {
  if (result) return "{\"ok\":" + json::write(*result, json::Style::compact) + "}";
  return "{\"error\":" + json::write(result.error(), json::Style::compact) + "}";
}

std::string dispatch_script(std::string_view event, const json::Value& payload) {
  std::string script = "window.__VELLUMO_IPC__ && window.__VELLUMO_IPC__.dispatch(";
  // The name is written as a quoted JSON string, so a quote in it cannot end the argument early.
  // Event "saved" with a null payload ends in dispatch("saved",null);
  json::append_quoted(script, event);
  script += ',';
  script += json::write(payload, json::Style::compact);
  script += ");";
  return script;
}

void route_page_message(std::string_view text, const PageCaller& caller, std::span<const context::ShellGrant> grants,
                        const CommandHandler& handler, const WindowActions& actions, const Reply& reply) {
  auto parsed = json::parse(text);
  const json::Value* name = parsed ? parsed->find("cmd") : nullptr;
  if (!name || !name->is_string()) {
    reply.reject(json::Value("the page sent something that is not a command call"));
    return;
  }
  // Only the program's own pages reach anything native.
  if (!caller.own_page) {
    reply.reject(json::Value("command " + *name->if_string() + " refused: the page is not one of this program's"));
    return;
  }
  if (name->if_string()->starts_with("plugin:")) {
    run_shell_command(*name->if_string(), parsed->find("args"), caller, grants, actions, reply);
    return;
  }
  if (actions.command_called) actions.command_called(*name->if_string());
  // The arguments are moved out of the message, not copied: a library save carries
  // the whole library.
  json::Value* args = parsed->if_object()->find("args");
  // args points into parsed, which must outlive this move; a call without arguments gets an empty
  // object.
  CommandCall call{*name->if_string(), args ? std::move(*args) : json::Value(json::Object{}),
                   std::string(caller.window_label), reply};
  bool handled = false;
  try {
    handled = handler && handler(call);
  } catch (...) {
    platform::log::error(kLogTarget, "the command handler threw");
    call.reply.reject(json::Value("command " + call.name + " failed"));
    return;
  }
  // A handler that returned true without answering still owes the reply, so nothing is sent for it
  // here.
  if (!handled && !call.reply.answered()) call.reply.reject(json::Value(command_not_found_text(call.name)));
}

}  // namespace vellumo::shell
