/*
 * Checks how JSON arguments become snippets, edits, patches and interface preferences, and how an
 * edit is then applied to a library. Each argument group pairs accepted texts, written as an
 * object by key or as an array by position, with a table of refusals whose wording is compared in
 * full. Texts pass the local parse helper first, so a refusal concerns the shape of the value, not
 * broken JSON. The last test builds its values in memory and parses nothing.
 */
#include "commands/command_args.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace vellumo::commands {
namespace {

// Unreadable text marks the test as failed and yields a default value instead of dereferencing an
// empty result, so the caller still has something to compare.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

store::Snippet minimal() {
  store::Snippet s;
  s.id = "a";
  s.title = "b";
  s.text = "c";
  return s;
}

TEST(SnippetArg, Accepted) {
  EXPECT_EQ(snippet_arg(parse(R"({"id": "a", "title": "b", "text": "c"})")), minimal());
  EXPECT_EQ(snippet_arg(parse(R"(["a", "b", "c"])")), minimal());
  // Keys match by exact case and unknown ones are skipped whatever their type: `Title` holding 1
  // neither replaces `title` nor causes a type error.
  EXPECT_EQ(snippet_from_value(parse(R"({"id": "a", "title": "b", "text": "c", "Title": 1, "hotkey": null})")),
            minimal());
  EXPECT_EQ(snippet_from_array(parse(R"(["a", "b", "c"])")), minimal());

  store::Snippet full = minimal();
  // Tags are kept as sent: the empty one and the repeated one both survive, in order.
  full.tags = {"", "x", "x"};
  full.pack = "P";
  full.group = "G";
  full.config_values = {{"k", "v"}};
  full.category = "C";
  // The largest unsigned 64-bit number, 2^64 - 1. A reader that went through a signed integer or a
  // double would not return it exactly.
  full.uses = 18446744073709551615u;
  full.pinned = true;
  full.pinned_at = 5;
  full.auto_enter = true;
  EXPECT_EQ(snippet_arg(parse(R"({"autoEnter": true, "category": "C", "configValues": {"k": "v"}, "group": "G",
                                  "id": "a", "pack": "P", "pinned": true, "pinnedAt": 5, "tags": ["", "x", "x"],
                                  "text": "c", "title": "b", "uses": 18446744073709551615})")),
            full);
}

struct Refusal {
  const char* text;
  const char* error;
};

// `read` returns a result that is false on refusal and then holds the error text. ASSERT_FALSE
// guards the error() call below it; when it fails it leaves this helper, so later cases of that
// table are not run, though the calling test goes on.
void expect_refusals(std::span<const Refusal> cases, auto read) {
  for (const auto& c : cases) {
    auto result = read(parse(c.text));
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
}

TEST(SnippetArg, Refused) {
  // Among missing fields the first in field order is named: `{"text": "c"}` lacks both id and
  // title and reports `id`. An array may stop after the three required elements, so length 2 is
  // refused while length 3 passes, and the message still speaks of all 12. An optional field may
  // be left out but not sent as null, as the `tags` and `pinned` rows show.
  const Refusal cases[] = {
      {R"({"id": "a", "title": "b"})", "missing field `text`"},
      {R"({"text": "c"})", "missing field `id`"},
      {R"({"id": 1, "title": 2, "text": "c"})", "invalid type: integer `1`, expected a string"},
      {R"({"id": "a", "title": "b", "text": "c", "uses": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"id": "a", "title": "b", "text": "c", "uses": 1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"id": "a", "title": "b", "text": "c", "tags": ["x", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"id": "a", "title": "b", "text": "c", "tags": null})", "invalid type: null, expected a sequence"},
      {R"({"id": "a", "title": "b", "text": "c", "configValues": {"n": 2}})",
       "invalid type: integer `2`, expected a string"},
      {R"({"id": "a", "title": "b", "text": "c", "configValues": []})", "invalid type: sequence, expected a map"},
      {R"({"id": "a", "title": "b", "text": "c", "pinned": null})", "invalid type: null, expected a boolean"},
      {R"({"id": "a", "Title": "b", "text": "c"})", "missing field `title`"},
      {R"({"id": "a", "title": "b\"\\\n", "text": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"id": "a", "title": ["x"], "text": "c"})", "invalid type: sequence, expected a string"},
      {R"({"id": "a", "title": {}, "text": "c"})", "invalid type: map, expected a string"},
      {R"({"id": "a", "title": "b", "text": "c", "pinned": "yes\t"})",
       "invalid type: string \"yes\\t\", expected a boolean"},
      {R"(["a", "b"])", "invalid length 2, expected struct Snippet with 12 elements"},
      {R"(["a", "b", "c", [], "", "", {}, "", 0, false, 0, false, "x"])",
       "invalid length 13, expected fewer elements in array"},
      {R"(["a", "b", "c", null, "", "", {}, "", 0, false, 0, false, "x"])", "invalid type: null, expected a sequence"},
      {"null", "invalid type: null, expected struct Snippet"},
      {"true", "invalid type: boolean `true`, expected struct Snippet"},
      {"\"s\"", "invalid type: string \"s\", expected struct Snippet"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Snippet"},
  };
  expect_refusals(cases, [](const json::Value& v) { return snippet_arg(v); });
}

TEST(SnippetEditArg, AllSixRequired) {
  const SnippetEdit edit{"t", "x", {"a"}, "P", "G", {{"k", "v"}}};
  EXPECT_EQ(snippet_edit_arg(parse(
                R"({"configValues": {"k": "v"}, "group": "G", "id": "ignored", "pack": "P", "tags": ["a"], "text": "x", "title": "t"})")),
            edit);
  EXPECT_EQ(snippet_edit_arg(parse(R"(["t", "x", ["a"], "P", "G", {"k": "v"}])")), edit);
  // Required means present, not filled: empty strings, an empty list and an empty map are
  // accepted.
  EXPECT_EQ(snippet_edit_from_value(parse(R"({"configValues": {}, "group": "", "pack": "", "tags": [], "text": "", "title": ""})")),
            SnippetEdit{});
  EXPECT_EQ(snippet_edit_from_array(parse(R"(["", "", [], "", "", {}])")), SnippetEdit{});

  const Refusal cases[] = {
      {"{}", "missing field `title`"},
      {R"({"group": "", "pack": "", "tags": [], "text": "", "title": ""})", "missing field `configValues`"},
      {R"(["t", "x", [], "P", "G"])", "invalid length 5, expected struct SnippetEdit with 6 elements"},
      {R"(["t", "x", [], "P", "G", {}, 1])", "invalid length 7, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct SnippetEdit"},
  };
  expect_refusals(cases, [](const json::Value& v) { return snippet_edit_arg(v); });
}

TEST(SnippetPatchArg, PinnedIsOptional) {
  EXPECT_EQ(snippet_patch_arg(parse("{}")), SnippetPatch{});
  EXPECT_EQ(snippet_patch_arg(parse(R"({"pinned": null})")), SnippetPatch{});
  EXPECT_EQ(snippet_patch_arg(parse("[null]")), SnippetPatch{});
  EXPECT_EQ(snippet_patch_arg(parse(R"({"pinned": true, "other": 1})")), SnippetPatch{true});
  EXPECT_EQ(snippet_patch_arg(parse("[false]")), SnippetPatch{false});
  EXPECT_EQ(snippet_patch_from_value(parse(R"({"pinned": false})")), SnippetPatch{false});

  // Leaving the value out works in an object but not in an array, where `[]` is too short. `[1,
  // true]` is wrong twice, in type and in length; the type error wins because elements are read
  // before a surplus is noticed.
  const Refusal cases[] = {
      {"[]", "invalid length 0, expected struct SnippetPatch with 1 element"},
      {"[true, false]", "invalid length 2, expected fewer elements in array"},
      {"[1, true]", "invalid type: integer `1`, expected a boolean"},
      {R"({"pinned": "true"})", "invalid type: string \"true\", expected a boolean"},
      {"false", "invalid type: boolean `false`, expected struct SnippetPatch"},
  };
  expect_refusals(cases, [](const json::Value& v) { return snippet_patch_arg(v); });
}

TEST(UiPrefsArg, AllSixRequiredAnyText) {
  // Nothing is checked against known themes here: the made-up theme name passes like any other
  // string.
  const UiPrefs prefs{"no-such-theme", "instrument", "compact", "125", "system", "cascadia"};
  EXPECT_EQ(ui_prefs_arg(parse(
                R"({"codeFont": "cascadia", "density": "compact", "font": "system", "hotkey": 5, "palette": "instrument", "scale": "125", "theme": "no-such-theme"})")),
            prefs);
  EXPECT_EQ(ui_prefs_arg(parse(R"(["no-such-theme", "instrument", "compact", "125", "system", "cascadia"])")), prefs);
  EXPECT_EQ(ui_prefs_from_value(parse(R"({"codeFont": "", "density": "", "font": "", "palette": "", "scale": "", "theme": ""})")),
            UiPrefs{});
  EXPECT_EQ(ui_prefs_from_array(parse(R"(["", "", "", "", "", ""])")), UiPrefs{});

  // A wrong type is reported ahead of missing fields: `{"scale": 100}` also lacks `theme`, yet the
  // refusal is about the integer.
  const Refusal cases[] = {
      {"{}", "missing field `theme`"},
      {R"({"theme": "dark"})", "missing field `palette`"},
      {R"(["a", "b"])", "invalid length 2, expected struct UiPrefs with 6 elements"},
      {R"({"scale": 100})", "invalid type: integer `100`, expected a string"},
      {"null", "invalid type: null, expected struct UiPrefs"},
  };
  expect_refusals(cases, [](const json::Value& v) { return ui_prefs_arg(v); });
}

store::Snippet snippet(std::string id, std::string title = "t", std::string text = "x") {
  store::Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = std::move(text);
  return s;
}

TEST(LibraryEdits, ReplaceSnippetChangesTheFirstMatchOnly) {
  // The fields an edit doesn't carry get non-default values, so a replacement that reset one of
  // them would show in the comparison.
  store::Snippet a = snippet("a", "A", "1");
  a.category = "c";
  a.uses = 4;
  a.pinned = true;
  a.pinned_at = 9;
  a.auto_enter = true;
  store::Library library{a, snippet("b"), snippet("a", "second")};
  const SnippetEdit edit{"New", "text", {"t"}, "P", "G", {{"k", "v"}}};
  ASSERT_TRUE(replace_snippet(library, "a", edit));
  // Starts as a copy of the original, so the id, category, uses, both pin fields and auto_enter
  // are expected to survive; the six edited fields are then overwritten.
  store::Snippet expected = a;
  expected.title = "New";
  expected.text = "text";
  expected.tags = {"t"};
  expected.pack = "P";
  expected.group = "G";
  expected.config_values = {{"k", "v"}};
  EXPECT_EQ(library, (store::Library{expected, snippet("b"), snippet("a", "second")}));

  // Ids are compared by exact case: `A` matches nothing, the call returns false and the library
  // stays as it was.
  const store::Library before = library;
  EXPECT_FALSE(replace_snippet(library, "A", edit));
  EXPECT_EQ(library, before);
}

}  // namespace
}  // namespace vellumo::commands
