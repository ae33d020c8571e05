#pragma once
// Which names a new or renamed pack may take. Everywhere else pack names are matched
// exactly, letter case included; only this check compares ignoring ASCII case, so
// that "Work" and "work" are not created side by side by mistake (they can still
// arise from prompts, and then stay two packs). Names are never trimmed or altered.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/config.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs {

inline constexpr std::string_view kPackNeedsName = "A pack needs a name";

// "Pack "<existing>" already exists", naming the clashing pack as it is written.
std::string pack_exists_text(std::string_view existing);

// Whether `candidate` clashes with `name`: equal length and equal after folding A-Z
// to a-z (nothing else folded). A candidate exactly equal to `except` never clashes.
bool same_pack_name(std::string_view candidate, std::string_view name,
                    std::optional<std::string_view> except = std::nullopt);

// Nothing when `name` may be used; else kPackNeedsName (empty or only white space),
// or pack_exists_text for the first registry entry, then the first prompt of the
// library (drafts included), whose pack clashes. `except` is the pack's own old name
// when renaming, so a change of letter case alone is accepted.
std::expected<void, std::string> validate_pack_name(std::span<const store::PackMeta> registry,
                                                    const store::Library& library, std::string_view name,
                                                    std::optional<std::string_view> except = std::nullopt);

}  // namespace vellumo::packs
