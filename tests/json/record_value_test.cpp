// Records read from a parsed value (command arguments): the same messages, no position.
#include <gtest/gtest.h>

#include "json/error_text.hpp"
#include "records.hpp"

namespace vellumo::json {
namespace {

using testing::kPatch;
using testing::kPrompt;
using testing::Patch;
using testing::Prompt;

// A text that does not parse fails the expectation here but still returns a value, null, so the
// callers never dereference an empty result. Their own comparison then fails too, with a message
// about null.
Value value_of(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// The text becomes a Value first and is matched against kPrompt afterwards, so a syntax error
// shows up in value_of and not in the returned error. What comes back in the error is the record
// reader's message alone.
std::expected<Prompt, std::string> prompt_arg(std::string_view text) {
  return from_value<Prompt>(value_of(text), [](Reader& r, Prompt& p) { return r.read_record(p, kPrompt); });
}

// Same path as prompt_arg, but kPatch marks its one field Presence::optional_key with
// Null::means_absent, so the array form and null follow other rules than in kPrompt.
std::expected<Patch, std::string> patch_arg(std::string_view text) {
  return from_value<Patch>(value_of(text), [](Reader& r, Patch& p) { return r.read_record(p, kPatch); });
}

// The error is compared as a whole string, so quoting and punctuation count as much as the
// wording.
struct ErrorCase {
  std::string_view text;
  std::string_view error;
};

// With several faults in one text, the first one met is reported. Fields given in an object are
// read before missing ones are looked for, and `id` is named before `title` when both are absent.
// Names match by exact case, so `Title` leaves `title` missing. -1 is an integer outside the range
// of u64 and gives "invalid value", while 1.5 is another kind and gives "invalid type". In the
// array form elements are read by position before a surplus is noticed: the eight-element array
// with null in fourth place reports the null, not its length.
TEST(RecordFromValue, Failures) {
  const ErrorCase cases[] = {
      {"{\"id\": \"a\", \"title\": \"b\"}", "missing field `text`"},
      {"{\"text\": \"c\"}", "missing field `id`"},
      // Keys are taken in ascending order: `id` before `title`.
      {"{\"title\": 2, \"id\": 1}", "invalid type: integer `1`, expected a string"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"uses\": -1}", "invalid value: integer `-1`, expected u64"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"uses\": 1.5}", "invalid type: floating point `1.5`, expected u64"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"tags\": [\"x\", 1]}", "invalid type: integer `1`, expected a string"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"tags\": null}", "invalid type: null, expected a sequence"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"configValues\": {\"n\": 2}}", "invalid type: integer `2`, expected a string"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"configValues\": []}", "invalid type: sequence, expected a map"},
      {"{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"pinned\": null}", "invalid type: null, expected a boolean"},
      {"{\"id\": \"a\", \"Title\": \"b\", \"text\": \"c\"}", "missing field `title`"},
      {"[\"a\", \"b\"]", "invalid length 2, expected struct Snippet with 7 elements"},
      {"[\"a\", \"b\", \"c\", [], {}, 0, false, 1]", "invalid length 8, expected fewer elements in array"},
      {"[\"a\", \"b\", \"c\", null, {}, 0, false, 1]", "invalid type: null, expected a sequence"},
      {"null", "invalid type: null, expected struct Snippet"},
      {"true", "invalid type: boolean `true`, expected struct Snippet"},
      {"\"x\\n\"", "invalid type: string \"x\\n\", expected struct Snippet"},
  };
  for (const auto& [text, error] : cases) {
    auto p = prompt_arg(text);
    // error() may be read only when there is no value, so a text that is wrongly accepted ends the
    // test here instead of reaching the next line.
    ASSERT_FALSE(p.has_value()) << text;
    EXPECT_EQ(p.error(), error) << text;
  }
}

// The unknown key holds nested data, which must be skipped whole without disturbing the known
// fields. The array stops after the three required fields, and the other four keep their defaults.
TEST(RecordFromValue, ObjectAndArrayFormsAgree) {
  auto object = prompt_arg("{\"id\": \"a\", \"title\": \"b\", \"text\": \"c\", \"unknown\": [1e300, {\"x\": null}]}");
  auto array = prompt_arg("[\"a\", \"b\", \"c\"]");
  ASSERT_TRUE(object.has_value()) << object.error();
  ASSERT_TRUE(array.has_value()) << array.error();
  for (const Prompt& p : {*object, *array}) {
    EXPECT_EQ(p.id, "a");
    EXPECT_EQ(p.title, "b");
    EXPECT_EQ(p.text, "c");
    EXPECT_TRUE(p.tags.empty());
    EXPECT_TRUE(p.configValues.empty());
    EXPECT_EQ(p.uses, 0u);
    EXPECT_FALSE(p.pinned);
  }
}

TEST(RecordFromValue, OptionalFlagByNameOnly) {
  for (std::string_view none : {"{}", "{\"pinned\": null}", "[null]"}) {
    auto p = patch_arg(none);
    // The streamed operands are evaluated only when the assertion fails, so p.error() is not
    // touched on a result that has a value.
    ASSERT_TRUE(p.has_value()) << none << ": " << p.error();
    EXPECT_FALSE(p->pinned.has_value()) << none;
  }
  auto pin = patch_arg("[true]");
  ASSERT_TRUE(pin.has_value());
  EXPECT_EQ(pin->pinned, true);
  // The array form needs its one slot even for an optional flag: [null] is accepted above, [] is
  // not. In [1, true] the bad first element is reported before the extra one.
  const ErrorCase cases[] = {
      {"[]", "invalid length 0, expected struct SnippetPatch with 1 element"},
      {"[true, false]", "invalid length 2, expected fewer elements in array"},
      {"[1, true]", "invalid type: integer `1`, expected a boolean"},
      {"{\"pinned\": \"yes\"}", "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [text, error] : cases) {
    auto p = patch_arg(text);
    ASSERT_FALSE(p.has_value()) << text;
    EXPECT_EQ(p.error(), error) << text;
  }
}

TEST(RecordFromValue, PlainArgumentsAndOptionalOnes) {
  // A string argument, and an optional count ("absent or null means none").
  auto s = from_value<std::string>(Value(5), [](Reader& r, std::string& out) { return r.read_string(out); });
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "invalid type: integer `5`, expected a string");
  auto count = [](const Value& v) {
    // The result has two layers: the expected says whether reading worked, the optional inside it
    // whether a number was given.
    return from_value<std::optional<std::uint64_t>>(v, [](Reader& r, std::optional<std::uint64_t>& out) {
      bool none = false;
      if (!r.skip_null(none)) return false;
      // The order matters: for null the left side ends the expression and the optional stays
      // empty. If emplace() ran first, null would come back as a count of 0.
      return none || r.read_u64(out.emplace());
    });
  };
  EXPECT_EQ(count(Value())->has_value(), false);
  EXPECT_EQ(count(Value(7)).value(), 7u);
  EXPECT_EQ(count(Value(-1)).error(), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(count(Value(2.5)).error(), "invalid type: floating point `2.5`, expected u64");
}

TEST(RecordFromValue, DescribedStringsStayOnOneLine) {
  struct Case {
    std::string_view raw;
    std::string_view shown;
  };
  const Case cases[] = {
      {"a\"b\\c", "string \"a\\\"b\\\\c\""},
      {"\t\n\r", "string \"\\t\\n\\r\""},
      {std::string_view("\0\x01\x7F", 3), "string \"\\0\\u{1}\\u{7f}\""},
      {"\xC2\x85|\xE2\x80\xA8|\xC3\xA9", "string \"\\u{85}|\\u{2028}|\xC3\xA9\""},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(message::describe_string(raw), shown);
}

}  // namespace
}  // namespace vellumo::json
