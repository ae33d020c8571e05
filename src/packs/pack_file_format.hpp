#pragma once
// The pack file: a JSON object {"name": …, "prompts": [{"group", "tags", "text",
// "title"}, …]} written pretty (two blanks per level, LF line ends, no final line
// end, "[]" for an empty list), keys in ascending byte order, only the JSON escapes
// (every other character as itself in UTF-8). A prompt's "group" is written only
// when it has one; nothing else of a prompt goes into the file. The same shape is a
// single pack to the pages' import, so a written file can be imported again.
//
// A pack file is an export of the library, which stays the master copy.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs {

// One prompt as a pack file holds it.
struct PackEntry {
  std::string group;  // empty: no "group" member
  std::vector<std::string> tags;
  std::string text;
  std::string title;
  bool operator==(const PackEntry&) const = default;
};

// The entries of the prompts whose `pack` is exactly `name`, in library order.
std::vector<PackEntry> pack_export_entries(const store::Library& library, std::string_view name);

// The complete file text. Cannot fail: the writer accepts every text.
std::string render_pack_file(std::string_view name, std::span<const PackEntry> entries);
// The same text, straight from the library's prompts of the pack (in library order),
// without copying them into entries first.
std::string render_pack_file_from(std::string_view name, std::span<const store::Snippet* const> prompts);

// The top-level "name" text of the file at `path` (a leading byte-order mark
// skipped, strict JSON), or nothing when the file cannot be read or parsed or has no
// "name" text.
std::optional<std::string> read_pack_name(const std::filesystem::path& path);

// An untouched draft: the title "New prompt", a text empty or only white space,
// never used. Drafts are what the manager makes when the user starts a prompt; they
// do not make a pack exist.
bool is_untouched_draft(const store::Snippet& snippet);

// Whether `bytes` read as a pack file: JSON (a leading byte-order mark skipped) whose
// top-level "prompts" is a list.
bool reads_as_pack_file(std::string_view bytes);

// One element of a file's "prompts" as an entry: an object with "title" and "text"
// texts, optional "tags" (texts) and "group" (a text), unknown keys ignored. Nothing
// when it has another shape.
std::optional<PackEntry> read_pack_entry(const json::Value& element);

// The file-side form of a draft: an object whose "title" is the text "New prompt"
// and whose "text" is missing, not a text, or empty or only white space.
bool is_draft_entry(const json::Value& element);

// True when the text is empty or consists only of Unicode white space (the
// White_Space property).
bool is_blank(std::string_view text);

}  // namespace vellumo::packs
