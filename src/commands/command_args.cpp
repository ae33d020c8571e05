/*
 * Turns one JSON argument of a page command into a typed record, and applies a decoded edit to a
 * library. Each record type has a table that ties a JSON key to a lambda filling one field. The
 * entry, object and array readers of a type all pass that same table to read_arg, which lets the
 * JSON reader walk it. The tables defined here are built on first use and shared by later calls.
 * An error comes back as plain text, which decode_argument frames with the command and the key.
 */
#include "commands/command_args.hpp"

#include <utility>

#include "json/reader.hpp"
#include "store/snippet_record.hpp"

namespace vellumo::commands {
namespace {

using json::Presence;
using json::Reader;

const json::Record<SnippetEdit>& snippet_edit_record() {
  // The order of these rows is part of the format, because the array form is read by position:
  // ["T","body",[],"p","g",{}] puts "T" in title and "p" in pack. Moving a row changes what such
  // arrays mean and which missing key is reported first.
  static const json::Record<SnippetEdit> record{
      "SnippetEdit",
      {
          {"title", [](Reader& r, SnippetEdit& e) { return r.read_string(e.title); }, Presence::required},
          {"text", [](Reader& r, SnippetEdit& e) { return r.read_string(e.text); }, Presence::required},
          {"tags", [](Reader& r, SnippetEdit& e) { return json::read_string_list(r, e.tags); }, Presence::required},
          {"pack", [](Reader& r, SnippetEdit& e) { return r.read_string(e.pack); }, Presence::required},
          {"group", [](Reader& r, SnippetEdit& e) { return r.read_string(e.group); }, Presence::required},
          {"configValues", [](Reader& r, SnippetEdit& e) { return json::read_string_map(r, e.config_values); },
           Presence::required},
      }};
  return record;
}

// `pinned` is optional by key, but the array form must hold it: [] is too short.
const json::Record<SnippetPatch>& snippet_patch_record() {
  // emplace() gives the optional a bool for the reader to write into, so {"pinned":false} yields a
  // present false, while {} and {"pinned":null} leave it empty. patch_snippet depends on that
  // difference: the first unpins, the others leave the pin alone.
  static const json::Record<SnippetPatch> record{
      "SnippetPatch",
      {
          {"pinned", [](Reader& r, SnippetPatch& p) { return r.read_bool(p.pinned.emplace()); },
           Presence::optional_key, json::Null::means_absent},
      }};
  return record;
}

const json::Record<UiPrefs>& ui_prefs_record() {
  static const json::Record<UiPrefs> record{
      "UiPrefs",
      {
          {"theme", [](Reader& r, UiPrefs& p) { return r.read_string(p.theme); }, Presence::required},
          {"palette", [](Reader& r, UiPrefs& p) { return r.read_string(p.palette); }, Presence::required},
          {"density", [](Reader& r, UiPrefs& p) { return r.read_string(p.density); }, Presence::required},
          {"scale", [](Reader& r, UiPrefs& p) { return r.read_string(p.scale); }, Presence::required},
          {"font", [](Reader& r, UiPrefs& p) { return r.read_string(p.font); }, Presence::required},
          {"codeFont", [](Reader& r, UiPrefs& p) { return r.read_string(p.code_font); }, Presence::required},
      }};
  return record;
}

template <class R>
std::expected<R, std::string> read_arg(const json::Value& value, const json::Record<R>& record) {
  return json::from_value<R>(value, [&](Reader& r, R& out) { return r.read_record(out, record); });
}

}  // namespace

// Stops at the first match, so a later prompt with the same id keeps its fields. The fields are
// moved out of `edit` only once a match is found. change_library uses the result to decide whether
// to save.
bool replace_snippet(store::Library& library, std::string_view id, SnippetEdit edit) {
  for (auto& s : library) {
    if (s.id != id) continue;
    s.title = std::move(edit.title);
    s.text = std::move(edit.text);
    s.tags = std::move(edit.tags);
    s.pack = std::move(edit.pack);
    s.group = std::move(edit.group);
    s.config_values = std::move(edit.config_values);
    return true;
  }
  return false;
}

// The record reader itself chooses the form by the value's kind, so the entries and
// the two forms share one path.
std::expected<store::Snippet, std::string> snippet_arg(const json::Value& v) { return read_arg(v, store::snippet_record()); }
// The form-named readers do not check the form themselves: given the other form, they read it just
// as the entry does.
std::expected<store::Snippet, std::string> snippet_from_value(const json::Value& v) { return read_arg(v, store::snippet_record()); }
std::expected<store::Snippet, std::string> snippet_from_array(const json::Value& v) { return read_arg(v, store::snippet_record()); }

std::expected<SnippetEdit, std::string> snippet_edit_arg(const json::Value& v) {
  return read_arg(v, snippet_edit_record());
}
std::expected<SnippetEdit, std::string> snippet_edit_from_value(const json::Value& v) {
  return read_arg(v, snippet_edit_record());
}
std::expected<SnippetEdit, std::string> snippet_edit_from_array(const json::Value& v) {
  return read_arg(v, snippet_edit_record());
}

std::expected<SnippetPatch, std::string> snippet_patch_arg(const json::Value& v) {
  return read_arg(v, snippet_patch_record());
}
std::expected<SnippetPatch, std::string> snippet_patch_from_value(const json::Value& v) {
  return read_arg(v, snippet_patch_record());
}

std::expected<UiPrefs, std::string> ui_prefs_arg(const json::Value& v) { return read_arg(v, ui_prefs_record()); }
std::expected<UiPrefs, std::string> ui_prefs_from_value(const json::Value& v) { return read_arg(v, ui_prefs_record()); }
std::expected<UiPrefs, std::string> ui_prefs_from_array(const json::Value& v) { return read_arg(v, ui_prefs_record()); }

}  // namespace vellumo::commands
