#include "shell/kept_answer.hpp"

#include <atomic>
#include <utility>

#include "shell/text_change.hpp"

namespace vellumo::shell {
namespace {

// The answers are {"ok":<text>}: both ends of a change count these units too.
constexpr std::string_view kOkStart = "{\"ok\":";
constexpr std::string_view kOkEnd = "}";

}  // namespace

bool KeptText::take(const WrittenJson& text) {
  // Numbers are never used twice in a run, whichever window or shell kept the text.
  static std::atomic<std::uint64_t> last_number{0};
  if (text_ == text) return false;
  previous_ = std::exchange(text_, text);
  previous_number_ = std::exchange(number_, ++last_number);
  return true;
}

std::optional<std::string> KeptText::short_reply(std::uint64_t held) const {
  const std::string number = std::string(kKeptPrefix) + std::to_string(number_);
  if (held == 0 || !text_) return std::nullopt;
  if (held == number_) return number;
  if (held != previous_number_ || !previous_) return std::nullopt;
  const TextChange change = text_change(*previous_, *text_);
  // A change of half the text or more goes whole: the page then pieces nothing together.
  if (change.middle.size() >= text_->size() / 2) return std::nullopt;
  return number + "~" + std::to_string(held) + "," + std::to_string(change.front + kOkStart.size()) + "," +
         std::to_string(change.back + kOkEnd.size()) + ":" + std::string(change.middle);
}

std::string KeptText::whole_reply() const {
  const std::string number = std::string(kKeptPrefix) + std::to_string(number_) + ":";
  std::string reply;
  reply.reserve(number.size() + kOkStart.size() + (text_ ? text_->size() : 0) + kOkEnd.size());
  reply += number;
  reply += kOkStart;
  if (text_) reply += *text_;
  reply += kOkEnd;
  return reply;
}

}  // namespace vellumo::shell
