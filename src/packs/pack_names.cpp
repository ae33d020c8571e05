/*
 * Checks a wanted pack name first against the registry and then against the library's prompts,
 * stopping at the first clash and returning its error text.
 */
#include "packs/pack_names.hpp"

#include "packs/pack_file_format.hpp"

namespace vellumo::packs {
namespace {

// Works on single bytes without a locale, so the bytes of a non-ASCII UTF-8 letter pass through
// unchanged.
char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string pack_exists_text(std::string_view existing) {
  std::string out = "Pack \"";
  out += existing;
  out += "\" already exists";
  return out;
}

bool same_pack_name(std::string_view candidate, std::string_view name, std::optional<std::string_view> except) {
  // Exempts exact bytes only: renaming "Work" to "work" skips entries spelled "Work", but one
  // spelled "WORK" still clashes.
  if (except && candidate == *except) return false;
  if (candidate.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (fold_ascii(candidate[i]) != fold_ascii(name[i])) return false;
  return true;
}

std::expected<void, std::string> validate_pack_name(std::span<const store::PackMeta> registry,
                                                    const store::Library& library, std::string_view name,
                                                    std::optional<std::string_view> except) {
  if (is_blank(name)) return std::unexpected(std::string(kPackNeedsName));
  for (const auto& entry : registry)
    if (same_pack_name(entry.name, name, except)) return std::unexpected(pack_exists_text(entry.name));
  // A prompt with an empty pack can't clash here, because blank names were turned away above.
  for (const auto& prompt : library)
    if (same_pack_name(prompt.pack, name, except)) return std::unexpected(pack_exists_text(prompt.pack));
  return {};
}

}  // namespace vellumo::packs
