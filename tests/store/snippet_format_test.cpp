/*
 * Defines the text form of snippets from both sides: the exact bytes written, the variants
 * accepted when reading, and the error for each refused text. Writing has an indented style for
 * files and a compact one, both with a fixed key order. Reading takes an object or a positional
 * array of up to twelve elements per snippet, and fills absent optional fields with defaults. The
 * two sides differ on purpose in one field: a category can be read but is not written, so a round
 * trip loses it.
 */
#include <gtest/gtest.h>

#include "store/snippet.hpp"

namespace vellumo::store {
namespace {

Snippet make(std::string id, std::string title, std::string text) {
  Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = std::move(text);
  return s;
}

TEST(SnippetForms, FileForm) {
  // An empty list has no line break inside its brackets, and the same holds for empty tags and
  // configValues below.
  EXPECT_EQ(serialize_snippet_list({}), "[]");

  // Tab and line feed are written as escapes, while the two bytes of the accented letter and the
  // slash go out unchanged.
  Snippet full = make("a", "T", "line\tone\nzwei \xC3\xA9/");
  full.tags = {"x", "y"};
  full.pack = "Work";
  full.group = "Mail";
  full.config_values = {{"name", "Ann"}};
  full.category = "never written";
  // This is the largest unsigned 64-bit value. It must be written digit by digit as an integer,
  // since a double could not hold it exactly.
  full.uses = 18446744073709551615u;
  full.pinned = true;
  full.pinned_at = 1741338302000;
  full.auto_enter = true;
  EXPECT_EQ(serialize_snippet_list({full, make("b", "U", "")}),
            "[\n"
            "  {\n"
            "    \"id\": \"a\",\n"
            "    \"title\": \"T\",\n"
            "    \"text\": \"line\\tone\\nzwei \xC3\xA9/\",\n"
            "    \"tags\": [\n"
            "      \"x\",\n"
            "      \"y\"\n"
            "    ],\n"
            "    \"pack\": \"Work\",\n"
            "    \"group\": \"Mail\",\n"
            "    \"configValues\": {\n"
            "      \"name\": \"Ann\"\n"
            "    },\n"
            "    \"uses\": 18446744073709551615,\n"
            "    \"pinned\": true,\n"
            "    \"pinnedAt\": 1741338302000,\n"
            "    \"autoEnter\": true\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"b\",\n"
            "    \"title\": \"U\",\n"
            "    \"text\": \"\",\n"
            "    \"tags\": [],\n"
            "    \"pack\": \"\",\n"
            "    \"group\": \"\",\n"
            "    \"configValues\": {},\n"
            "    \"uses\": 0,\n"
            "    \"pinned\": false,\n"
            "    \"pinnedAt\": 0\n"
            "  }\n"
            "]");
}

TEST(SnippetForms, CompactFormOmitsCategoryAndFalseAutoEnter) {
  Snippet s = make("a", "T", "x");
  s.category = "old";
  json::Writer w(json::Style::compact);
  write_snippet(w, s);
  EXPECT_EQ(w.text(),
            R"({"id":"a","title":"T","text":"x","tags":[],"pack":"","group":"","configValues":{},"uses":0,)"
            R"("pinned":false,"pinnedAt":0})");
}

TEST(SnippetReader, AcceptedTexts) {
  struct Case {
    const char* name;
    const char* text;
    // A plain function pointer is enough because the lambdas capture nothing; each expected
    // library is built only when its row runs.
    Library (*expected)();
  };
  // Only id, title and text are required, in either form. Keys are case-sensitive, so "Title" with
  // a number is an unknown member and does not clash with "title". A repeated key inside
  // configValues takes the later value, unlike a repeated snippet field, which is refused. Two
  // snippets may share an id: the reader neither merges nor reorders them.
  const Case cases[] = {
      {"empty", " [ ] ", [] { return Library{}; }},
      {"three keys", R"([{"id": "a", "title": "b", "text": "c"}])", [] { return Library{make("a", "b", "c")}; }},
      {"array form", R"([["a", "b", "c"]])", [] { return Library{make("a", "b", "c")}; }},
      {"unknown members skipped", R"([{"id": "a", "x": {"y": [1, 2]}, "Title": 5, "title": "b", "text": "c"}])",
       [] { return Library{make("a", "b", "c")}; }},
      {"later config value wins", R"([{"id": "a", "title": "b", "text": "c", "configValues": {"k": "1", "k": "2"}}])",
       [] {
         Snippet s = make("a", "b", "c");
         s.config_values = {{"k", "2"}};
         return Library{s};
       }},
      {"largest count", R"([{"id": "a", "title": "b", "text": "c", "uses": 18446744073709551615}])",
       [] {
         Snippet s = make("a", "b", "c");
         s.uses = 18446744073709551615u;
         return Library{s};
       }},
      {"same id twice, in order", R"([["a", "1", ""], ["a", "2", ""]])",
       [] { return Library{make("a", "1", ""), make("a", "2", "")}; }},
      {"full array form", R"([["a", "b", "c", ["t"], "P", "G", {"k": "v"}, "Cat", 3, true, 9, true]])",
       [] {
         // The array order is id, title, text, tags, pack, group, configValues, category, uses,
         // pinned, pinnedAt, autoEnter. The category sits eighth, so dropping it from the reader
         // would shift the four fields after it.
         Snippet s = make("a", "b", "c");
         s.tags = {"t"};
         s.pack = "P";
         s.group = "G";
         s.config_values = {{"k", "v"}};
         s.category = "Cat";
         s.uses = 3;
         s.pinned = true;
         s.pinned_at = 9;
         s.auto_enter = true;
         return Library{s};
       }},
  };
  for (const auto& c : cases) {
    auto read = deserialize_snippet_list(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected()) << c.name;
  }
}

TEST(SnippetReader, RefusedTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The first fault in text order wins: with both title and id wrong, the title is reported at
  // column 12. A short array fails at its closing bracket, column 11, but a thirteenth element
  // fails where it starts, column 58. Null does not count as absent, so "pack": null is refused. A
  // byte order mark is no white space and fails at column 1.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 2"},
      {"[5]", "invalid type: integer `5`, expected struct Snippet at line 1 column 2"},
      {"[{\"id\": \"a\",\n \"title\": \"b\"\n}]", "missing field `text` at line 3 column 1"},
      {R"([{"title": "b"}])", "missing field `id` at line 1 column 15"},
      {R"([{"id": "a", "id": "b"}])", "duplicate field `id` at line 1 column 17"},
      {R"([["a", "b"]])", "invalid length 2, expected struct Snippet with 12 elements at line 1 column 11"},
      {R"([["a", "b", "c", [], "", "", {}, "", 0, false, 0, false, 1]])", "trailing characters at line 1 column 58"},
      {R"([{"id": "a", "title": "b", "text": "c", "pack": null}])",
       "invalid type: null, expected a string at line 1 column 52"},
      {R"([{"id": "a", "title": "b", "text": "c", "uses": -1}])",
       "invalid value: integer `-1`, expected u64 at line 1 column 50"},
      {R"([{"id": "a", "title": "b", "text": "c", "uses": 1.5}])",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 51"},
      {R"([{"id": "a", "title": "b", "text": "c", "tags": ["x", 1]}])",
       "invalid type: integer `1`, expected a string at line 1 column 55"},
      {R"([{"id": "a", "title": "b", "text": "c", "configValues": []}])",
       "invalid type: sequence, expected a map at line 1 column 58"},
      {R"([{"id": "a", "title": "b", "text": "c", "pinned": "true"}])",
       "invalid type: string \"true\", expected a boolean at line 1 column 56"},
      {R"([{"title": 1, "id": 2}])", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {R"([["a", "b", "c"],])", "trailing comma at line 1 column 18"},
      {R"([] x)", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto read = deserialize_snippet_list(c.text);
    // A row that is wrongly accepted ends the test here, since asking a successful result for its
    // error would not be valid.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(SnippetReader, ReadsWhatItWritesExceptTheCategory) {
  // The quotes, the backslash and the control byte 01 each need escaping, or the text written
  // could not be read back. The z is no hex digit, so the escape in the literal ends after 01.
  Snippet s = make("id \"1\"", "T\\", "a\x01z");
  s.tags = {"", "t"};
  s.config_values = {{"b", "2"}, {"a", "1"}};
  s.uses = 7;
  s.category = "dropped";
  auto read = deserialize_snippet_list(serialize_snippet_list({s}));
  ASSERT_TRUE(read);
  // The category is cleared in the expected value because writing leaves it out; the other fields,
  // the empty tag included, must come back equal.
  s.category.clear();
  EXPECT_EQ(*read, Library{s});
}

}  // namespace
}  // namespace vellumo::store
