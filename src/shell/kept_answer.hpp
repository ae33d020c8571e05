#pragma once
// The numbering of answers written as JSON, which spares the pages a library of
// megabytes at every call that reads it. The native side numbers the last such answer
// it sent; the page's bridge keeps the last answer of each command with its number and
// says, with each call, which number it holds. A call that holds the answer about to be
// sent gets "kept:<number>" alone; one that holds the answer before it gets what
// changed, when that is little (a use count, one prompt edited); any other gets the
// whole answer, numbered. Main thread of the shell that sends the answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.hpp"

namespace vellumo::shell {

// How the bridge names a kept text: "kept:<number>:" before the answer it keeps,
// "kept:<number>" alone for the answer it holds, "kept:<number>\n" before a call
// whose last answer it holds, and "kept:<number>~<held>,<front>,<back>:" before what
// answer <number> has between the first <front> and the last <back> UTF-16 units of
// answer <held>, which the call holds.
inline constexpr std::string_view kKeptPrefix = "kept:";

class KeptText {
 public:
  // `text` is the answer now: true when it is another text than the last one taken,
  // which then gets a number never used before in this run.
  bool take(const WrittenJson& text);
  // The answer to a call whose bridge holds answer `held` (0: none) when it can be
  // shorter than the whole answer; nullopt when the whole must go (whole_reply).
  std::optional<std::string> short_reply(std::uint64_t held) const;
  // The whole answer, {"ok":<text>}, numbered.
  std::string whole_reply() const;

 private:
  WrittenJson text_, previous_;
  std::uint64_t number_ = 0, previous_number_ = 0;
};

}  // namespace vellumo::shell
