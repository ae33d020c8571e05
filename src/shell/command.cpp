/*
 * Carries one answer from a command back to its caller. Copies of a Reply share one State, whose
 * atomic flag lets the first answer through and drops later ones, whichever thread they come from.
 * If the last copy goes while the flag is still unset, the State's destructor sends the rejection
 * itself.
 */
#include "shell/command.hpp"

#include <atomic>
#include <utility>

#include "json/reader.hpp"
#include "platform/log.hpp"

namespace vellumo::shell {

struct Reply::State {
  State(std::function<void(CommandResult)> d, std::function<void(WrittenJson)> w)
      : deliver(std::move(d)), deliver_written(std::move(w)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (!done.exchange(true) && deliver) {
      try {
        deliver(std::unexpected(json::Value(std::string(kUnansweredText))));
      } catch (...) {
        // Destructors must not throw; the page's call is lost with the shell.
      }
    }
  }

  std::function<void(CommandResult)> deliver;
  std::function<void(WrittenJson)> deliver_written;
  std::atomic<bool> done{false};
};

Reply::Reply(std::function<void(CommandResult)> deliver, std::function<void(WrittenJson)> deliver_written)
    : state_(std::make_shared<State>(std::move(deliver), std::move(deliver_written))) {}

void Reply::answer(CommandResult result) const {
  // The exchange tests and sets in one step, so of two threads answering together just one
  // delivers.
  if (state_->done.exchange(true)) return;
  if (state_->deliver) state_->deliver(std::move(result));
}

void Reply::resolve_written(WrittenJson text) const {
  // With no text channel, a null text takes the same path as unreadable JSON and ends in a
  // rejection.
  if (!state_->deliver_written) {
    auto value = text ? json::parse(*text) : std::expected<json::Value, std::string>(std::unexpected(std::string()));
    if (value) {
      resolve(std::move(*value));
    } else {
      // The reader's message could quote the answer (prompt text): only that it happened.
      platform::log::error("vellumo_lib::shell", "a command's answer was not valid JSON");
      reject(json::Value(std::string(kUnreadableText)));
    }
    return;
  }
  // This path bypasses answer(), so it has to claim the flag itself.
  if (state_->done.exchange(true)) return;
  state_->deliver_written(std::move(text));
}

void Reply::resolve(json::Value value) const { answer(CommandResult(std::move(value))); }

void Reply::reject(json::Value error) const { answer(std::unexpected(std::move(error))); }

// True once an answer is claimed, which can be before its delivery has finished.
bool Reply::answered() const { return state_->done.load(); }

std::string command_not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace vellumo::shell
