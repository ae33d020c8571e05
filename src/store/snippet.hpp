#pragma once
// The prompt record and the library file format: snippets.json is a pretty JSON array
// of prompts; replies carry the same objects compact. `category` is read but never
// written, `autoEnter` is written only when true. Ids need not be unique: the order of
// the list is the user's custom order and every reader and writer keeps it.
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"

namespace vellumo::store {

struct Snippet {
  std::string id;
  std::string title;
  std::string text;
  std::vector<std::string> tags;
  std::string pack;
  std::string group;
  std::map<std::string, std::string> config_values;
  std::string category;
  std::uint64_t uses = 0;
  bool pinned = false;
  std::uint64_t pinned_at = 0;
  bool auto_enter = false;
  bool operator==(const Snippet&) const = default;
};

using Library = std::vector<Snippet>;

// The complete text of snippets.json. Cannot fail.
std::string serialize_snippet_list(const Library& library);

// Reads the text of a library file (a byte-order mark already removed by the caller
// where the file allows one). No partial list: the first problem is the error, with
// " at line L column C".
std::expected<Library, std::string> deserialize_snippet_list(std::string_view text);

// What can still be read of a library file that does not read whole: the records
// read whole, in order, up to the point where the text stops being JSON (or to its
// end), and how many elements before that point were no prompt record.
struct SalvagedLibrary {
  Library records;
  std::size_t unreadable_records = 0;
  // The text stops being a JSON array before its end: whatever follows that point is lost.
  bool cut_short = false;
};
SalvagedLibrary salvage_snippet_list(std::string_view text);

// One prompt as a JSON object through `writer` (compact inside replies).
void write_snippet(json::Writer& writer, const Snippet& snippet);

}  // namespace vellumo::store
