#include "shell/command.hpp"

#include <atomic>
#include <utility>

namespace vellumo::shell {

struct Reply::State {
  explicit State(std::function<void(CommandResult)> d) : deliver(std::move(d)) {}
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
  std::atomic<bool> done{false};
};

Reply::Reply(std::function<void(CommandResult)> deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void Reply::answer(CommandResult result) const {
  if (state_->done.exchange(true)) return;
  if (state_->deliver) state_->deliver(std::move(result));
}

void Reply::resolve(json::Value value) const { answer(CommandResult(std::move(value))); }

void Reply::reject(json::Value error) const { answer(std::unexpected(std::move(error))); }

bool Reply::answered() const { return state_->done.load(); }

std::string command_not_found_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace vellumo::shell
