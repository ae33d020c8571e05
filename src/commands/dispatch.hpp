#pragma once
// The one command handler the application registers with the window shell. It finds
// the call's name in the command table (byte for byte: no trimming, no case folding,
// no prefixes), decodes the named arguments, runs the body and answers the call
// exactly once. A name not in the table is left to the shell, which refuses it as
// not found; nothing is logged.
//
// A row's body runs on the main thread inside the handler (Run::main), or on a
// thread of its own that takes the call over (Run::task: the handler returns at once
// and the task decodes, runs and answers; for bodies that wait on dialogs or the
// network). Exceptions are not caught here: the application wraps this handler in
// its main-thread edge, and a task's thread has the spawner's edge; both log the
// place and the thread, never the exception's text (it can quote prompt text). An
// unanswered task call is refused by its answer channel when the task ends.
//
// Adding a command: one row in command_table.cpp, e.g.
//   {"delete_snippet", Run::main, [](const Call& c) {
//      return with_args(c, [&](std::string id) { return delete_snippet_body(c.app, c.window_label, id); },
//                       arg::String{"id"});
//    }},
#include <functional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/replies.hpp"
#include "json/value.hpp"
#include "shell/command.hpp"
#include "state/app_handle.hpp"

namespace vellumo::commands {

enum class Run { main, task };

// What the commands ask of the program above them, which fills it in when it
// registers the handler (the manager's host lives up there). A hook left empty does
// nothing.
struct ProgramHooks {
  // Brings up the manager on the prompt: an existing manager is told "edit-prompt",
  // a new one is built with the prompt in its opening.
  std::function<void(std::string_view prompt_id)> open_manager_to_edit;
};

// What a body receives besides its decoded arguments: the application handle (its
// state() is AppState), the command's name, the label of the window that sent the
// call, as the shell reports it (never a value taken from the message), and the
// program's hooks.
struct Call {
  const state::AppHandle& app;
  std::string_view name;
  std::string_view window_label;
  const json::Value& args;
  const ProgramHooks& hooks;
};

using Body = CommandResult (*)(const Call& call);
// A body whose answer is already written as JSON text (or refused with a sentence).
using WrittenBody = std::expected<shell::WrittenJson, std::string> (*)(const Call& call);

struct CommandRow {
  std::string_view name;
  Run run;
  Body body;
  // Used instead of `body` where given.
  WrittenBody written = nullptr;
};

// The program's commands: every command whose body exists.
std::span<const CommandRow> command_table();

// The shell's command handler over command_table(). True: the call has been
// answered, or a task owns it and will answer it. False: the name is not a command
// and the call was not touched.
bool dispatch_command(const state::AppHandle& app, shell::CommandCall& call, const ProgramHooks& hooks = {});

// The same over any table (tests use their own rows).
bool dispatch(const state::AppHandle& app, std::span<const CommandRow> table, shell::CommandCall& call,
              const ProgramHooks& hooks = {});

// Decodes the listed arguments in order and calls `body` with them; the first
// argument that cannot be decoded answers the call with its framed sentence and the
// body does not run.
template <class Fn, class... D>
CommandResult with_args(const Call& call, Fn&& body, const D&... decoders) {
  auto decoded = decode_arguments(call.name, call.args, decoders...);
  if (!decoded) return refuse(std::move(decoded.error()));
  return std::apply(std::forward<Fn>(body), std::move(*decoded));
}

}  // namespace vellumo::commands
