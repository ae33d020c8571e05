#include "commands/dispatch.hpp"

#include <algorithm>
#include <string>

#include "platform/desktop.hpp"
#include "platform/log.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::commands";

// A body's exception is not caught here: on the main thread it reaches the edge that
// the application puts around this handler, in a task the edge of the task's thread;
// both log the place and the thread only, never the exception's text.
void run_row(const state::AppHandle& app, const CommandRow& row, std::string_view window_label,
             const json::Value& args, const ProgramHooks& hooks, const shell::Reply& reply) {
  const Call call{app, row.name, window_label, args, hooks};
  if (!row.written) {
    reply.answer(row.body(call));
  } else if (auto text = row.written(call)) {
    reply.resolve_written(std::move(*text));
  } else {
    reply.reject(json::Value(std::move(text.error())));
  }
}

const CommandRow* find_row(std::span<const CommandRow> table, std::string_view name) {
  auto it = std::find_if(table.begin(), table.end(), [&](const CommandRow& row) { return row.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

bool dispatch(const state::AppHandle& app, std::span<const CommandRow> table, shell::CommandCall& call,
              const ProgramHooks& hooks) {
  const CommandRow* row = find_row(table, call.name);
  if (!row) return false;
  if (row->run == Run::main) {
    run_row(app, *row, call.window_label, call.args, hooks, call.reply);
    return true;
  }
  // The task owns the call from here: its own handle, arguments, hooks and answer channel.
  const CommandRow task_row = *row;
  auto job = [app, task_row, label = call.window_label, args = std::move(call.args), hooks, reply = call.reply] {
    run_row(app, task_row, label, args, hooks, reply);
  };
  if (!app.desktop().spawner().spawn(std::string(row->name), std::move(job))) {
    platform::log::warn(kLogTarget, "couldn't start a thread for the command " + std::string(row->name));
    call.reply.reject(json::Value("couldn't start " + std::string(row->name)));
  }
  return true;
}

bool dispatch_command(const state::AppHandle& app, shell::CommandCall& call, const ProgramHooks& hooks) {
  return dispatch(app, command_table(), call, hooks);
}

}  // namespace vellumo::commands
