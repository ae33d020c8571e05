#pragma once
// Named commands from the pages. The shell hands each call to one handler with the
// caller's window label (taken from the view that sent it, never from the message)
// and carries exactly one answer back: a JSON value, or a JSON error value (a
// string, or a structured refusal). The shell writes the answer as compact JSON.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vellumo::shell {

using CommandResult = std::expected<json::Value, json::Value>;

// A reply value already written as compact JSON, shared so that a large answer that
// has not changed since the last call is neither written nor copied again.
using WrittenJson = std::shared_ptr<const std::string>;

// The answer channel of one call. Copies share the call: the first answer counts
// and later ones are dropped; when the last copy goes away unanswered, the call is
// rejected with kUnansweredText, so a page never waits forever. Safe to answer from
// any thread (asynchronous commands answer from their task).
class Reply {
 public:
  static constexpr std::string_view kUnansweredText = "the command ended without an answer";
  static constexpr std::string_view kUnreadableText = "the command's answer couldn't be encoded";

  // `deliver_written`, where the shell carries answers as text: takes the values
  // answered with resolve_written as they are.
  explicit Reply(std::function<void(CommandResult)> deliver,
                 std::function<void(WrittenJson)> deliver_written = nullptr);

  void resolve(json::Value value) const;
  // Resolves with a value given as compact JSON text. Without `deliver_written` the
  // text is read back into a value; a text that is not JSON rejects the call.
  void resolve_written(WrittenJson text) const;
  void reject(json::Value error) const;
  void answer(CommandResult result) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;
  json::Value args;          // normally an object; passed on as the page sent it
  std::string window_label;  // "main" or "popup"
  Reply reply;
};

// Returns whether the name is one of the program's commands. True: the call has
// been answered, or a task now owns `call.reply` and will answer it. False: the
// reply was not touched and the shell rejects the call with command_not_found_text.
// Runs on the main thread.
using CommandHandler = std::function<bool(CommandCall& call)>;

// The shell's own rejection of a command name that no handler knows.
std::string command_not_found_text(std::string_view name);

}  // namespace vellumo::shell
