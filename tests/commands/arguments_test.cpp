/*
 * Checks how JSON arguments of a command become typed values, and the exact error text when they
 * do not fit. Most tests are tables: outcome() parses the JSON, runs one decoder and turns the
 * value or error into a line of text, and check() compares the lines. The show() overloads do the
 * rendering, so one table can mix decoders of different result types. The last test calls
 * decode_arguments directly with several decoders, to cover their order and the resulting tuple.
 */
#include "commands/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vellumo::commands {
namespace {

// A decoded value as one line of text, so that a table can hold every kind.
std::string show(const std::string& s) { return '"' + s + '"'; }
// A string literal passed to show() would pick this overload, because a pointer converts to bool
// more readily than to std::string. Callers therefore pass real std::string values.
std::string show(bool b) { return b ? "true" : "false"; }
std::string show(std::uint64_t n) { return std::to_string(n); }
std::string show(const std::vector<std::string>& list) {
  std::string out = "[";
  // The text starts as "[", so a size above 1 means an element has been written already. An empty
  // string still adds its two quotes, so the comma after it is not lost.
  for (const auto& s : list) out += (out.size() > 1 ? "," : "") + show(s);
  return out + "]";
}
// Prints id, title and text only, so a wrong value in another field would not show up in the
// tables. An empty library gives just "snippets".
std::string show(const store::Library& library) {
  std::string out = "snippets";
  for (const auto& s : library) out += " " + s.id + "/" + s.title + "/" + s.text;
  return out;
}
std::string show(const store::Snippet& s) { return "snippet " + s.id + "/" + s.title + "/" + s.text; }
std::string show(const SnippetEdit& e) { return "edit " + e.title + "/" + e.text; }
// Keeps an unset flag apart from one set to false: "patch none" against "patch false".
std::string show(const SnippetPatch& p) {
  return "patch " + (p.pinned ? show(*p.pinned) : std::string("none"));
}
std::string show(const UiPrefs& p) { return "prefs " + p.theme + "/" + p.code_font; }
// Must stay below the overloads it calls. For std::string, bool and integers the lookup inside the
// template finds only functions declared before it.
template <class T>
std::string show(const std::optional<T>& o) {
  return o ? show(*o) : std::string("none");
}

// Decodes `args` (JSON text) for `command` with one decoder: "ok <value>" or the error.
template <class D>
std::string outcome(std::string_view command, std::string_view args, const D& decoder) {
  auto value = json::parse(args);
  // A typing mistake in a table's JSON comes back as text too, so it appears as a mismatch in its
  // row and cannot pass for a decoding error.
  if (!value) return "bad test JSON: " + value.error();
  auto decoded = decode_arguments(command, *value, decoder);
  if (!decoded) return decoded.error();
  // One decoder yields a tuple with one element.
  return "ok " + show(std::get<0>(*decoded));
}

// Both sides are plain text. The actual side is computed while the table is being built, so every
// row has been decoded before the first comparison.
struct Case {
  std::string actual;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT, so all wrong rows are reported in one run. The case number counts
  // from 0 in the order of the table.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

// The part shared by all errors for this argument; the tables append only the reason. For a
// missing key the reason names the command and the key a second time.
const std::string kIdFrame = "invalid args `id` for command `delete_snippet`: ";

// Nothing is converted to a string: numbers, booleans and null are errors. An empty string is a
// valid value, keys are case-sensitive ("Id" does not serve as "id"), and surplus keys such as
// "pack" are ignored.
TEST(ArgumentDecoding, StringsAreStrict) {
  const arg::String id{"id"};
  check({
      {outcome("delete_snippet", R"({"id":"a1"})", id), R"(ok "a1")"},
      {outcome("delete_snippet", R"({"id":""})", id), R"(ok "")"},
      {outcome("delete_snippet", R"({})", id), kIdFrame + "command delete_snippet missing required key id"},
      {outcome("delete_snippet", R"({"Id":"a1"})", id), kIdFrame + "command delete_snippet missing required key id"},
      {outcome("delete_snippet", R"({"id":5})", id), kIdFrame + "invalid type: integer `5`, expected a string"},
      {outcome("delete_snippet", R"({"id":null})", id), kIdFrame + "invalid type: null, expected a string"},
      {outcome("delete_snippet", R"({"id":true})", id), kIdFrame + "invalid type: boolean `true`, expected a string"},
      {outcome("delete_snippet", R"({"id":["a"]})", id), kIdFrame + "invalid type: sequence, expected a string"},
      {outcome("delete_snippet", R"({"id":{}})", id), kIdFrame + "invalid type: map, expected a string"},
      {outcome("delete_snippet", R"({"id":"a1","pack":7})", id), R"(ok "a1")"},
      // Arguments that are no object count as an object without keys.
      {outcome("delete_snippet", R"(["a1"])", id), kIdFrame + "command delete_snippet missing required key id"},
      {outcome("delete_snippet", "null", id), kIdFrame + "command delete_snippet missing required key id"},
  });
}

// Neither 1 and 0 nor the text "true" stand in for a boolean. Null and an absent key both fail,
// but with different reasons.
TEST(ArgumentDecoding, BooleansAreStrict) {
  const std::string frame = "invalid args `on` for command `set_keep_open`: ";
  const arg::Boolean on{"on"};
  check({
      {outcome("set_keep_open", R"({"on":true})", on), "ok true"},
      {outcome("set_keep_open", R"({"on":false})", on), "ok false"},
      {outcome("set_keep_open", R"({"on":1})", on), frame + "invalid type: integer `1`, expected a boolean"},
      {outcome("set_keep_open", R"({"on":0})", on), frame + "invalid type: integer `0`, expected a boolean"},
      {outcome("set_keep_open", R"({"on":"true"})", on), frame + R"(invalid type: string "true", expected a boolean)"},
      {outcome("set_keep_open", R"({"on":null})", on), frame + "invalid type: null, expected a boolean"},
      {outcome("set_keep_open", R"({})", on), frame + "command set_keep_open missing required key on"},
  });
}

// Only an absent key and null give none; a value of the wrong type is still an error and is not
// quietly dropped. In the last row the arguments as a whole are null, which counts as an object
// without keys, so the optional name is none.
TEST(ArgumentDecoding, OptionalsTakeAbsentAndNullAsNoneOnly) {
  const std::string id_frame = "invalid args `id` for command `paste_snippet`: ";
  const std::string enter_frame = "invalid args `autoEnter` for command `paste_snippet`: ";
  const std::string color_frame = "invalid args `color` for command `set_pack_color`: ";
  const arg::OptionalString id{"id"};
  const arg::OptionalBoolean auto_enter{"autoEnter"};
  const arg::OptionalString color{"color"};
  check({
      {outcome("paste_snippet", R"({})", id), "ok none"},
      {outcome("paste_snippet", R"({"id":null})", id), "ok none"},
      {outcome("paste_snippet", R"({"id":"p1"})", id), R"(ok "p1")"},
      {outcome("paste_snippet", R"({"id":5})", id), id_frame + "invalid type: integer `5`, expected a string"},
      {outcome("paste_snippet", R"({"autoEnter":null})", auto_enter), "ok none"},
      {outcome("paste_snippet", R"({"autoEnter":true})", auto_enter), "ok true"},
      {outcome("paste_snippet", R"({"autoEnter":"yes"})", auto_enter),
       enter_frame + R"(invalid type: string "yes", expected a boolean)"},
      {outcome("set_pack_color", R"({"name":"Work"})", color), "ok none"},
      {outcome("set_pack_color", R"({"color":false})", color),
       color_frame + "invalid type: boolean `false`, expected a string"},
      {outcome("create_generated_file", "null", arg::OptionalString{"name"}), "ok none"},
  });
}

// The largest accepted value is 18446744073709551615, which is 2^64 - 1; a detour through a double
// could not keep it exact. A negative integer is reported as an invalid value, since the type fits
// and the range does not, whereas 2.5 is an invalid type. Zero stays distinct from none.
TEST(ArgumentDecoding, CountsAreUnsigned64BitWholeNumbers) {
  const std::string frame = "invalid args `baseRevision` for command `save_snippets`: ";
  const arg::OptionalCount base{"baseRevision"};
  check({
      {outcome("save_snippets", R"({})", base), "ok none"},
      {outcome("save_snippets", R"({"baseRevision":null})", base), "ok none"},
      {outcome("save_snippets", R"({"baseRevision":0})", base), "ok 0"},
      {outcome("save_snippets", R"({"baseRevision":18446744073709551615})", base), "ok 18446744073709551615"},
      {outcome("save_snippets", R"({"baseRevision":-1})", base), frame + "invalid value: integer `-1`, expected u64"},
      {outcome("save_snippets", R"({"baseRevision":2.5})", base),
       frame + "invalid type: floating point `2.5`, expected u64"},
      {outcome("save_snippets", R"({"baseRevision":"3"})", base), frame + R"(invalid type: string "3", expected u64)"},
      {outcome("save_snippets", R"({"baseRevision":true})", base),
       frame + "invalid type: boolean `true`, expected u64"},
  });
}

// One bad element fails the whole list, and the error gives the reason without the element's
// position. Elements are read in order: with {"id":"a"} followed by {"id":7}, the missing title of
// the first is reported and the wrong id of the second is never mentioned. A snippet array may
// stop after id, title and text, as ["b","B","y"] does, but ["a","A"] ends before the text and is
// rejected with its length, 2.
TEST(ArgumentDecoding, Lists) {
  const std::string names_frame = "invalid args `names` for command `arrange_packs`: ";
  const std::string list_frame = "invalid args `snippets` for command `save_snippets`: ";
  const arg::StringList names{"names"};
  const arg::SnippetList snippets{"snippets"};
  check({
      {outcome("arrange_packs", R"({"names":["B","A",""]})", names), R"(ok ["B","A",""])"},
      {outcome("arrange_packs", R"({"names":[]})", names), "ok []"},
      {outcome("arrange_packs", R"({"names":["B",1,"A"]})", names),
       names_frame + "invalid type: integer `1`, expected a string"},
      {outcome("arrange_packs", R"({"names":"B"})", names),
       names_frame + R"(invalid type: string "B", expected a sequence)"},
      {outcome("arrange_packs", R"({"names":null})", names), names_frame + "invalid type: null, expected a sequence"},
      {outcome("save_snippets", R"({"snippets":[]})", snippets), "ok snippets"},
      // Elements in either record form.
      {outcome("save_snippets", R"({"snippets":[{"id":"a","title":"A","text":"x"},["b","B","y"]]})", snippets),
       "ok snippets a/A/x b/B/y"},
      {outcome("save_snippets", R"({"snippets":{}})", snippets), list_frame + "invalid type: map, expected a sequence"},
      {outcome("save_snippets", R"({"snippets":[{"id":"a","title":"A","text":"x"},5]})", snippets),
       list_frame + "invalid type: integer `5`, expected struct Snippet"},
      {outcome("save_snippets", R"({"snippets":[null]})", snippets),
       list_frame + "invalid type: null, expected struct Snippet"},
      {outcome("save_snippets", R"({"snippets":[{"id":"a"},{"id":7}]})", snippets),
       list_frame + "missing field `title`"},
      {outcome("save_snippets", R"({"snippets":[["a","A"]]})", snippets),
       list_frame + "invalid length 2, expected struct Snippet with 12 elements"},
  });
}

// Each record can be an object with named fields or an array with the fields by position. Surplus
// object keys do not matter, such as the id 9 in the edit. Required fields differ by record: a
// snippet gets by with id, title and text, while an edit without configValues is refused.
TEST(ArgumentDecoding, RecordsAsObjectsOrArrays) {
  const std::string snippet_frame = "invalid args `snippet` for command `add_snippet`: ";
  const std::string edit_frame = "invalid args `edit` for command `update_snippet`: ";
  const std::string patch_frame = "invalid args `patch` for command `patch_snippet`: ";
  const std::string prefs_frame = "invalid args `prefs` for command `save_prefs`: ";
  const arg::SnippetRecord snippet{"snippet"};
  const arg::SnippetEditRecord edit{"edit"};
  const arg::SnippetPatchRecord patch{"patch"};
  const arg::UiPrefsRecord prefs{"prefs"};
  // For a patch the two forms differ when empty: {} leaves pinned unset, but [] is an error
  // because an array must supply its one element. For the prefs, the array of six puts the theme
  // first and the code font last, hence "dark/fira". The theme "nope" decodes as well, so decoding
  // checks the type of a preference and not whether its value is a known one.
  check({
      {outcome("add_snippet", R"({"snippet":{"id":"a","title":"A","text":"x","hotkey":1}})", snippet),
       "ok snippet a/A/x"},
      {outcome("add_snippet", R"({"snippet":["a","A","x"]})", snippet), "ok snippet a/A/x"},
      {outcome("add_snippet", R"({"snippet":null})", snippet),
       snippet_frame + "invalid type: null, expected struct Snippet"},
      {outcome("add_snippet", R"({"snippet":{"id":1,"title":2}})", snippet),
       snippet_frame + "invalid type: integer `1`, expected a string"},
      {outcome("update_snippet",
               R"({"edit":{"title":"T","text":"x","tags":[],"pack":"","group":"","configValues":{},"id":9}})", edit),
       "ok edit T/x"},
      {outcome("update_snippet", R"({"edit":{"title":"T","text":"x","tags":[],"pack":"","group":""}})", edit),
       edit_frame + "missing field `configValues`"},
      {outcome("patch_snippet", R"({"patch":{}})", patch), "ok patch none"},
      {outcome("patch_snippet", R"({"patch":{"pinned":null}})", patch), "ok patch none"},
      {outcome("patch_snippet", R"({"patch":[true]})", patch), "ok patch true"},
      {outcome("patch_snippet", R"({"patch":[]})", patch),
       patch_frame + "invalid length 0, expected struct SnippetPatch with 1 element"},
      {outcome("save_prefs", R"({"prefs":["dark","ember","compact","110","inter","fira"]})", prefs),
       "ok prefs dark/fira"},
      {outcome("save_prefs",
               R"({"prefs":{"theme":"nope","palette":"p","density":"d","scale":"s","font":"f","codeFont":"c"}})",
               prefs),
       "ok prefs nope/c"},
      {outcome("save_prefs", R"({"prefs":"dark"})", prefs),
       prefs_frame + R"(invalid type: string "dark", expected struct UiPrefs)"},
      {outcome("save_prefs", R"({"prefs":null})", prefs), prefs_frame + "invalid type: null, expected struct UiPrefs"},
      {outcome("save_prefs", R"({"prefs":{}})", prefs), prefs_frame + "missing field `theme`"},
  });
}

TEST(ArgumentDecoding, ArgumentsAreReadInOrderAndTheFirstFailureWins) {
  // Both arguments are wrong here, the id being a number and the edit null, yet only the error for
  // the id comes back.
  auto args = json::parse(R"({"id":5,"edit":null})").value();
  auto both_bad =
      decode_arguments("update_snippet", args, arg::String{"id"}, arg::SnippetEditRecord{"edit"});
  ASSERT_FALSE(both_bad);
  EXPECT_EQ(both_bad.error(), "invalid args `id` for command `update_snippet`: invalid type: integer `5`, expected a string");

  args = json::parse(R"({"text":"Hi {clipboard}","paste":true,"autoEnter":null})").value();
  // The tuple follows the order of the decoders. The id is absent and autoEnter is null, and both
  // end up as an empty optional.
  auto paste = decode_arguments("paste_snippet", args, arg::String{"text"}, arg::Boolean{"paste"},
                                arg::OptionalString{"id"}, arg::OptionalBoolean{"autoEnter"});
  // ASSERT, because the next check dereferences the result, which holds a value only on success.
  ASSERT_TRUE(paste) << paste.error();
  EXPECT_EQ(*paste, std::make_tuple(std::string("Hi {clipboard}"), true, std::optional<std::string>(),
                                    std::optional<bool>()));

  // The text decodes, then paste fails: null is accepted by the optional decoders but not by
  // Boolean. The error names the argument that failed, not the first one in the list.
  args = json::parse(R"({"text":"Hi","paste":null})").value();
  auto paste_null = decode_arguments("paste_snippet", args, arg::String{"text"}, arg::Boolean{"paste"},
                                     arg::OptionalString{"id"}, arg::OptionalBoolean{"autoEnter"});
  ASSERT_FALSE(paste_null);
  EXPECT_EQ(paste_null.error(), "invalid args `paste` for command `paste_snippet`: invalid type: null, expected a boolean");
}

}  // namespace
}  // namespace vellumo::commands
