#pragma once
// The built-in seed library: the two packs in packs/ of the sources, built into the
// program as text and read afresh on every call. A missing snippets.json shows it;
// the merge of an old library puts it first.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/snippet.hpp"

namespace vellumo::store {

struct SeedPrompt {
  std::string title;
  std::vector<std::string> tags;
  std::string text;
  bool operator==(const SeedPrompt&) const = default;
};

struct SeedPack {
  std::string name;
  std::vector<SeedPrompt> prompts;
  bool operator==(const SeedPack&) const = default;
};

// A built-in pack text and the prefix of its prompts' ids (a constant of its own, not
// derived from the pack's name).
struct SeedPackText {
  std::string_view text;
  std::string_view id_prefix;
};

// The built-in packs in order: "Starter" ("starter-"), then "Claude Code"
// ("claude-code-").
std::span<const SeedPackText> seed_packs();

// The twenty seed prompts, a new list at every call. Touches no file and no shared
// state. A pack text that does not read (a build fault) stops the program with
// "a seed pack in packs/ is not a valid pack file: <error>".
Library seed_library();

// id: the prefix and the title lower-cased (full Unicode mapping) with each blank made
// "-"; tags lower-cased; the pack given; every other field at its default.
Snippet seed_snippet(std::string_view id_prefix, std::string_view pack_name, const SeedPrompt& prompt);

// Strict reader of a pack text, with the library reader's rules and messages.
std::expected<SeedPack, std::string> deserialize_seed_pack(std::string_view text);

}  // namespace vellumo::store
