// Records read from text: the content messages and the positions they name.
#include <gtest/gtest.h>

#include "records.hpp"

namespace vellumo::json {
namespace {

using testing::read_prompts;
using testing::read_settings;

// One refused text and the complete message it must give, position included. Both members are
// views, so they should point at string literals, as they do in each table here.
struct ErrorCase {
  std::string_view text;
  std::string_view error;
};

// Columns count from 1. In `{"hotkey": 5}` the digit is the 12th character, and with the value
// read to its end the message names column 12; `-5` ends one further, at 13. Syntax errors name
// the offending character instead: in `{"hotkey": "a",}` the comma is at 15 and the brace that
// makes it a trailing comma at 16.
const ErrorCase kSettingsErrors[] = {
    // The value found, described; the position just after it.
    {"{\"hotkey\": 5}", "invalid type: integer `5`, expected a string at line 1 column 12"},
    {"{\"hotkey\": -5}", "invalid type: integer `-5`, expected a string at line 1 column 13"},
    {"{\"hotkey\": 1.5e300}", "invalid type: floating point `1.5e+300`, expected a string at line 1 column 18"},
    {"{\"hotkey\": null}", "invalid type: null, expected a string at line 1 column 15"},
    {"{\"hotkey\": true}", "invalid type: boolean `true`, expected a string at line 1 column 15"},
    {"{\"updateCheck\": \"true\"}", "invalid type: string \"true\", expected a boolean at line 1 column 22"},
    {"{\"updateCheck\": 1}", "invalid type: integer `1`, expected a boolean at line 1 column 17"},
    {"{\"popupWidth\": null}", "invalid type: null, expected f64 at line 1 column 19"},
    {"{\"popupWidth\": \"a\\\"b\\\\\\t\"}", "invalid type: string \"a\\\"b\\\\\\t\", expected f64 at line 1 column 25"},
    // A container found is read to its end: the position lies after it, as after any value.
    {"{\"hotkey\": [1]}", "invalid type: sequence, expected a string at line 1 column 14"},
    {"{\"hotkey\": {}}", "invalid type: map, expected a string at line 1 column 13"},
    {"{\"packs\": null}", "invalid type: null, expected a sequence at line 1 column 14"},
    {"{\"packs\": [\"a\"]}", "invalid type: string \"a\", expected struct PackMeta at line 1 column 14"},
    {"5", "invalid type: integer `5`, expected struct Config at line 1 column 1"},
    {"{\"packs\": [{\"name\": \"a\", \"color\": 3}]}",
     "invalid type: integer `3`, expected a string at line 1 column 35"},
    // A known key twice: just after the second key and the whitespace after it.
    {"{\"hotkey\": \"a\", \"hotkey\" : \"b\"}", "duplicate field `hotkey` at line 1 column 25"},
    {"{\"packs\": [{\"name\": \"a\", \"color\": null, \"color\": null}]}",
     "duplicate field `color` at line 1 column 47"},
    // Missing and too short: just after the closing brace or bracket.
    {"{\"packs\": [{\"locked\": true}]}", "missing field `name` at line 1 column 27"},
    {"{\"packs\": [{\"name\": \"a\"}, {}]}", "missing field `name` at line 1 column 28"},
    {"{\"packs\": [[]]}", "invalid length 0, expected struct PackMeta with 4 elements at line 1 column 13"},
    // Array form: one element too many, a trailing comma.
    {"[\"a\", [], 0, true, 1]", "trailing characters at line 1 column 20"},
    {"[\"a\", [],]", "trailing comma at line 1 column 10"},
    {"[\"a\", [], 0, true,]", "trailing comma at line 1 column 19"},
    {"{\"packs\": [[\"a\", false, \"p\", null, 5]]}", "trailing characters at line 1 column 36"},
    // Syntax inside the record.
    {"{\"hotkey\": \"a\",}", "trailing comma at line 1 column 16"},
    {"{\"hotkey\": \"a\"} {}", "trailing characters at line 1 column 17"},
    {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"{\"popupWidth\": 1e400}", "number out of range at line 1 column 20"},
    {"{\"hotkey\": ", "EOF while parsing a value at line 1 column 11"},
};

TEST(RecordFromText, ContentErrorsNameTheirPlace) {
  for (const auto& [text, error] : kSettingsErrors) {
    auto s = read_settings(text);
    // Stops the test here, so that `error()` is not read from a result that holds a value.
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_EQ(s.error(), error) << text;
  }
}

// Unknown keys may repeat, even with values of different types, as `extra` does; the duplicate
// check concerns known keys. The integer 420 is accepted for the floating-point width, and a null
// `color` reads as no colour.
TEST(RecordFromText, ObjectFormKeepsDefaultsAndSkipsUnknownKeys) {
  auto s = read_settings(
      "{\"Hotkey\": \"x\", \"extra\": {\"deep\": [1, {\"a\": null}]}, \"extra\": 2,\n"
      " \"popupWidth\": 420, \"packs\": [{\"name\": \"A\", \"color\": null}, {\"name\": \"B\", \"color\": \"red\"}]}");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->hotkey, "ctrl+alt+v");  // "Hotkey" is another key
  EXPECT_EQ(s->popupWidth, 420.0);
  EXPECT_TRUE(s->updateCheck);
  ASSERT_EQ(s->packs.size(), 2u);
  EXPECT_EQ(s->packs[0].name, "A");
  EXPECT_FALSE(s->packs[0].locked);
  EXPECT_EQ(s->packs[0].path, "");
  EXPECT_FALSE(s->packs[0].color.has_value());
  EXPECT_EQ(s->packs[1].color, "red");
}

// An array may stop early, and the fields it does not reach keep their defaults: here
// `updateCheck` stays true. That works only for fields that have a default; a pack written as `[]`
// is refused in the table above because its name is required.
TEST(RecordFromText, ArrayFormReadsFieldsInDeclaredOrder) {
  auto s = read_settings("[\"ctrl+q\", [[\"P\", true]], 2.5]");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->hotkey, "ctrl+q");
  ASSERT_EQ(s->packs.size(), 1u);
  EXPECT_EQ(s->packs[0].name, "P");
  EXPECT_TRUE(s->packs[0].locked);
  EXPECT_EQ(s->popupWidth, 2.5);
  EXPECT_TRUE(s->updateCheck);
  for (std::string_view empty : {"{}", "[]", " [ ] "}) {
    auto d = read_settings(empty);
    ASSERT_TRUE(d.has_value()) << empty;
    EXPECT_EQ(d->hotkey, "ctrl+alt+v");
  }
}

// The same `1e400` that is out of range under `popupWidth` passes under an unknown key, while a
// spelling mistake there still fails the whole record.
TEST(RecordFromText, UnknownValuesAreStillCheckedButNotRanged) {
  // A dropped value must be well-formed...
  for (const auto& [text, error] : std::initializer_list<ErrorCase>{
           {"{\"x\": [1 2]}", "expected `,` or `]` at line 1 column 10"},
           {"{\"x\": {\"a\" 1}}", "expected `:` at line 1 column 12"},
           {"{\"x\": \"\\q\"}", "invalid escape at line 1 column 9"},
           {"{\"x\": tru}", "expected ident at line 1 column 10"},
           {"{\"x\": [1,]}", "trailing comma at line 1 column 10"},
       }) {
    auto s = read_settings(text);
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_EQ(s.error(), error) << text;
  }
  // ...but its magnitude does not matter.
  EXPECT_TRUE(read_settings("{\"x\": 1e400}").has_value());
}

TEST(RecordFromText, DepthLimitHoldsInsideSkippedValues) {
  // The record is level 1, so a skipped value may open 126 more levels, not 127.
  auto nested = [](int levels) {
    // Two levels, for example, give `{"x": [[]]}`. The opening part is six characters long, so the
    // first bracket stands at column 7.
    return "{\"x\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  EXPECT_TRUE(read_settings(nested(126)).has_value());
  auto deep = read_settings(nested(127));
  ASSERT_FALSE(deep.has_value());
  // The position is that of the bracket that goes too deep: the 127th, at column 6 + 127 = 133.
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column " + std::to_string(6 + 127));
}

TEST(RecordFromText, FirstProblemInTextOrderWins) {
  // `id` is wrong as well and `text` is missing, but reading stops at the first bad value, the 1
  // at column 12.
  auto both_bad = read_prompts("[{\"title\": 1, \"id\": 2}]");
  ASSERT_FALSE(both_bad.has_value());
  EXPECT_EQ(both_bad.error(), "invalid type: integer `1`, expected a string at line 1 column 12");
  // A missing key is reported only after the rest of its object read well.
  auto missing_then_bad = read_prompts("[{\"id\": \"a\", \"title\": \"b\", \"uses\": -1}]");
  ASSERT_FALSE(missing_then_bad.has_value());
  EXPECT_EQ(missing_then_bad.error(), "invalid value: integer `-1`, expected u64 at line 1 column 37");
  // The line break after the object shows that the position is fixed at its closing brace, column
  // 26, before any following whitespace is read.
  auto missing = read_prompts("[{\"id\": \"a\", \"title\": \"b\"}\n]");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing field `text` at line 1 column 26");
}

// The first three fields (`id`, `title`, `text`) are required and the other four are optional, so
// an array of two is too short and an eighth element is too many. A null is no substitute for
// leaving an optional field out: `pinned` refuses it. An integer of 2^64 no longer fits u64 and is
// read as floating point, hence the wording of that error; one less is accepted in the text below.
TEST(RecordFromText, PromptFieldRules) {
  const ErrorCase cases[] = {
      {"{}", "invalid type: map, expected a sequence at line 1 column 2"},
      {"[1]", "invalid type: integer `1`, expected struct Snippet at line 1 column 2"},
      {"[[\"a\", \"b\"]]", "invalid length 2, expected struct Snippet with 7 elements at line 1 column 11"},
      {"[[\"a\", \"b\", \"c\", [], {}, 0, false, 1]]", "trailing characters at line 1 column 36"},
      {"[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"uses\": 1.5}]",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 51"},
      {"[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"uses\": 18446744073709551616}]",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 68"},
      {"[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"tags\": [\"x\", 1]}]",
       "invalid type: integer `1`, expected a string at line 1 column 55"},
      {"[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"configValues\": []}]",
       "invalid type: sequence, expected a map at line 1 column 58"},
      {"[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"pinned\": null}]",
       "invalid type: null, expected a boolean at line 1 column 54"},
  };
  for (const auto& [text, error] : cases) {
    auto p = read_prompts(text);
    ASSERT_FALSE(p.has_value()) << text;
    EXPECT_EQ(p.error(), error) << text;
  }
  auto ok = read_prompts(
      "[{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\\u00e9\\ud83d\\ude00\", \"uses\": 18446744073709551615,"
      " \"configValues\": {\"k\": \"1\", \"k\": \"2\"}, \"tags\": [\"t\", \"\"]}, [\"d\", \"e\", \"f\"], [\"d\", \"e\", \"f\"]]");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  // The last two entries are identical, and both are kept: the reader does not look for repeated
  // ids.
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0].text, "c\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ((*ok)[0].uses, 18446744073709551615u);
  // Keys inside `configValues` are data, not record fields, so a repeated key is no error and the
  // last value wins.
  EXPECT_EQ((*ok)[0].configValues, (std::map<std::string, std::string>{{"k", "2"}}));
  EXPECT_EQ((*ok)[0].tags, (std::vector<std::string>{"t", ""}));
  EXPECT_EQ((*ok)[1].id, "d");
  EXPECT_EQ((*ok)[2].text, "f");
  EXPECT_TRUE((*ok)[2].tags.empty());
}

TEST(RecordFromText, EscapedKeysMatchAfterDecoding) {
  auto s = read_settings("{\"hot\\u006bey\": \"x\", \"hotkey\": \"y\"}");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "duplicate field `hotkey` at line 1 column 29");
}

}  // namespace
}  // namespace vellumo::json
