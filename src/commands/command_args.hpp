#pragma once
// The record arguments of the page commands and their readers. Each reader takes the
// argument's parsed JSON value and gives the record or one error text (no position):
// an object is read by its keys (exact; unknown keys skipped; required keys checked
// in declared order once every value present was acceptable), an array by declared
// order. The readers judge only presence and kinds, never content.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "store/snippet.hpp"

namespace vellumo::commands {

// The six fields an edit replaces (update_snippet); all required.
struct SnippetEdit {
  std::string title;
  std::string text;
  std::vector<std::string> tags;
  std::string pack;
  std::string group;
  std::map<std::string, std::string> config_values;
  bool operator==(const SnippetEdit&) const = default;
};

// A partial change (patch_snippet): no value leaves the pin as it is.
struct SnippetPatch {
  std::optional<bool> pinned;
  bool operator==(const SnippetPatch&) const = default;
};

// The six appearance settings (save_prefs); all required.
struct UiPrefs {
  std::string theme;
  std::string palette;
  std::string density;
  std::string scale;
  std::string font;
  std::string code_font;
  bool operator==(const UiPrefs&) const = default;
};

// The edit of update_snippet: the first prompt with this id (exact) takes the six
// fields of `edit`; its id, category, uses, pin and autoEnter stay. False when no
// prompt has the id (nothing changes).
bool replace_snippet(store::Library& library, std::string_view id, SnippetEdit edit);

// Entries: an object goes to the object form, an array to the array form, any other
// value fails with "invalid type: <value>, expected struct <Record>".
std::expected<store::Snippet, std::string> snippet_arg(const json::Value& value);
std::expected<SnippetEdit, std::string> snippet_edit_arg(const json::Value& value);
std::expected<SnippetPatch, std::string> snippet_patch_arg(const json::Value& value);
std::expected<UiPrefs, std::string> ui_prefs_arg(const json::Value& value);

// The forms themselves (the value must be an object, respectively an array).
std::expected<store::Snippet, std::string> snippet_from_value(const json::Value& object);
std::expected<store::Snippet, std::string> snippet_from_array(const json::Value& array);
std::expected<SnippetEdit, std::string> snippet_edit_from_value(const json::Value& object);
std::expected<SnippetEdit, std::string> snippet_edit_from_array(const json::Value& array);
std::expected<SnippetPatch, std::string> snippet_patch_from_value(const json::Value& object);
std::expected<UiPrefs, std::string> ui_prefs_from_value(const json::Value& object);
std::expected<UiPrefs, std::string> ui_prefs_from_array(const json::Value& array);

}  // namespace vellumo::commands
