/*
 * Pins down the two JSON forms of the configuration, the indented one for the file and the compact
 * one for replies, and the reader that takes both back. The writer tests compare exact text, since
 * key order, number style and escapes are part of the format. The reader tests go through tables
 * of accepted texts, with the record each one yields, and of refused texts, with the exact message
 * and position.
 */
#include <gtest/gtest.h>

#include "store/config.hpp"

namespace vellumo::store {
namespace {

// Keys stand in the writer's order and no newline follows the last brace; a new setting changes
// this text, the reply below and both sizes.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"hotkey\": \"ctrl+alt+v\",\n"
    "  \"packs\": [],\n"
    "  \"packsArranged\": false,\n"
    "  \"theme\": \"system\",\n"
    "  \"palette\": \"instrument\",\n"
    "  \"density\": \"comfortable\",\n"
    "  \"scale\": \"100\",\n"
    "  \"font\": \"system\",\n"
    "  \"codeFont\": \"cascadia\",\n"
    "  \"popupSeen\": false,\n"
    "  \"popupWidth\": 0.0,\n"
    "  \"popupHeight\": 0.0,\n"
    "  \"updateCheck\": true,\n"
    "  \"updateNotified\": \"\"\n"
    "}";

constexpr std::string_view kDefaultReply =
    R"({"hotkey":"ctrl+alt+v","packs":[],"packsArranged":false,"theme":"system","palette":"instrument",)"
    R"("density":"comfortable","scale":"100","font":"system","codeFont":"cascadia","popupSeen":false,)"
    R"("popupWidth":0.0,"popupHeight":0.0,"updateCheck":true,"updateNotified":""})";

// The sizes differ by white space alone: 15 newlines, 14 indents of two spaces and 14 spaces after
// colons make 57, and 321 - 57 = 264.
TEST(ConfigForms, DefaultRecordByteForByte) {
  EXPECT_EQ(config_file_form(default_config()), kDefaultFile);
  EXPECT_EQ(config_file_form(default_config()).size(), 321u);
  EXPECT_EQ(config_reply_form(default_config()), kDefaultReply);
  EXPECT_EQ(config_reply_form(default_config()).size(), 264u);
}

// A pack without a colour has no "color" key at all, not a null one, and its path line then ends
// without a comma. Both forms follow this rule.
TEST(ConfigForms, RegistryEntriesWriteColourOnlyWhenSet) {
  Config c;
  c.packs = {{"Work", false, "work.json", std::nullopt}, {"Reviews", true, "reviews.json", "red"}};
  const std::string file = config_file_form(c);
  EXPECT_NE(file.find("  \"packs\": [\n"
                      "    {\n"
                      "      \"name\": \"Work\",\n"
                      "      \"locked\": false,\n"
                      "      \"path\": \"work.json\"\n"
                      "    },\n"
                      "    {\n"
                      "      \"name\": \"Reviews\",\n"
                      "      \"locked\": true,\n"
                      "      \"path\": \"reviews.json\",\n"
                      "      \"color\": \"red\"\n"
                      "    }\n"
                      "  ],\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(pack_registry_reply_form(c.packs),
            R"([{"name":"Work","locked":false,"path":"work.json"},)"
            R"({"name":"Reviews","locked":true,"path":"reviews.json","color":"red"}])");
}

// Whole numbers keep a ".0", so 420 is written as 420.0, and negative zero keeps its sign. Very
// large and very small values turn to exponents: 1e16 becomes 1e+16 and 1.5e-7 stays as it is,
// while 0.00001 is still written out.
TEST(ConfigForms, ValueForms) {
  struct Case {
    double width;
    const char* written;
  };
  const Case doubles[] = {{0.0, "0.0"}, {-0.0, "-0.0"}, {420, "420.0"},        {336.8, "336.8"},
                          {1e16, "1e+16"}, {1.5e-7, "1.5e-7"}, {0.00001, "0.00001"}};
  for (const auto& d : doubles) {
    Config c;
    c.popup_width = d.width;
    // The comma closes the search text, so a number written with extra digits does not match.
    EXPECT_NE(config_reply_form(c).find(std::string("\"popupWidth\":") + d.written + ","), std::string::npos)
        << d.written;
  }
  Config c;
  // Of these bytes, the tab, the control byte 01, the quote and the backslash are escaped. The
  // slash, the two bytes of é and 7F go out as they are.
  c.hotkey = "a\tb\x01/\xC3\xA9\"\\\x7F";
  EXPECT_NE(config_reply_form(c).find(R"("hotkey":"a\tb\u0001/)" "\xC3\xA9" R"(\"\\)" "\x7F" R"(")"),
            std::string::npos);
}

TEST(ConfigReader, ReadsWhatItWrites) {
  Config c;
  c.hotkey = "f9";
  // One pack has a colour and one has none, so the trip also proves that a key left out is read
  // back as no colour.
  c.packs = {{"A", true, "a.json", "blue"}, {"B", false, "", std::nullopt}};
  c.packs_arranged = true;
  c.theme = "dark";
  c.popup_seen = true;
  c.popup_width = 336.8;
  c.popup_height = 420;
  c.update_check = false;
  c.update_notified = "0.2.33";
  EXPECT_EQ(deserialize_config(config_file_form(c)), c);
  EXPECT_EQ(deserialize_config(config_reply_form(c)), c);
}

// What a text leaves out keeps its default. An array is read as the fields in order, so ["f9", [],
// true] sets hotkey, packs and packsArranged and nothing more. Key names are matched by exact
// case: "Hotkey" is an unknown key, and unknown keys are skipped even when repeated. Sizes are not
// checked for range, as -3 is taken.
TEST(ConfigReader, AcceptedTexts) {
  struct Case {
    const char* name;
    const char* text;
    // Each expected record is built by a function without captures, which is what lets a lambda
    // serve as a plain function pointer here.
    Config (*expected)();
  };
  const Case cases[] = {
      {"empty object", "{}", [] { return Config{}; }},
      {"empty array", "[]", [] { return Config{}; }},
      {"integer size", R"({"popupWidth": 420, "popupHeight": -3})",
       [] {
         Config c;
         c.popup_width = 420;
         c.popup_height = -3;
         return c;
       }},
      {"unknown keys, any case", R"({"Hotkey": "x", "extra": {"deep": [1, null]}, "extra": 2})",
       [] { return Config{}; }},
      {"hotkey only", R"({"hotkey": "f9"})",
       [] {
         Config c;
         c.hotkey = "f9";
         return c;
       }},
      {"minimal pack and null colour", R"({"packs": [{"name": "A"}, {"name": "B", "color": null}]})",
       [] {
         Config c;
         c.packs = {{"A", false, "", std::nullopt}, {"B", false, "", std::nullopt}};
         return c;
       }},
      {"pack array form", R"({"packs": [["A", true], ["B", false, "b.json", "red"]]})",
       [] {
         Config c;
         c.packs = {{"A", true, "", std::nullopt}, {"B", false, "b.json", "red"}};
         return c;
       }},
      {"array form of three", R"(["f9", [], true])",
       [] {
         Config c;
         c.hotkey = "f9";
         c.packs_arranged = true;
         return c;
       }},
      {"whitespace around", " \t\r\n{}\n ", [] { return Config{}; }},
  };
  for (const auto& c : cases) {
    auto read = deserialize_config(c.text);
    // Stops at the first text refused, since reading the value of a failed result on the next line
    // would be undefined.
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected()) << c.name;
  }
}

// The column is that of the byte where reading stopped, counted from 1, and a newline sets it back
// to 0. In {"hotkey": 5} the 5 is byte 12. A repeated known key is refused at the end of its name,
// column 24, before its second value is read.
TEST(ConfigReader, RefusedTexts) {
  struct Case {
    // A std::string, unlike the table above, because the deep nesting rows are put together at run
    // time.
    std::string text;
    const char* error;
  };
  // Nesting may go 127 deep. The row of 127 brackets passes that limit and fails only on type: the
  // second array stands where hotkey belongs and is read to its end, 1 + 126 + 126 = 253. Put
  // inside an object, the 127th bracket is level 128 and is refused at column 6 + 127 = 133.
  // Unlike unknown keys, surplus array items are errors: the fifteenth item of the long array
  // starts at column 71.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"null", "invalid type: null, expected struct Config at line 1 column 4"},
      {"\"x\"", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
      {R"({"hotkey": 5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"theme": null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"popupWidth": null})", "invalid type: null, expected f64 at line 1 column 19"},
      {R"({"popupWidth": "420"})", "invalid type: string \"420\", expected f64 at line 1 column 20"},
      {R"({"updateCheck": "true"})", "invalid type: string \"true\", expected a boolean at line 1 column 22"},
      {R"({"updateCheck": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 17"},
      {R"({"hotkey": "a", "hotkey": "b"})", "duplicate field `hotkey` at line 1 column 24"},
      {R"({"packs": [{"locked": true}]})", "missing field `name` at line 1 column 27"},
      {R"({"packs": [[]]})", "invalid length 0, expected struct PackMeta with 4 elements at line 1 column 13"},
      {R"({"packs": [["A", false, "", null, 1]]})", "trailing characters at line 1 column 35"},
      {R"({"packs": null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"packs": [5]})", "invalid type: integer `5`, expected struct PackMeta at line 1 column 12"},
      {R"({"packs": [{"name": "A", "color": 3}]})", "invalid type: integer `3`, expected a string at line 1 column 35"},
      {R"({"popupWidth": 1e999})", "number out of range at line 1 column 20"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"hotkey": "a",})", "trailing comma at line 1 column 16"},
      {R"(["a", [], false, "s", "p", "d", "1", "f", "c", false, 0, 0, true, "", 15])",
       "trailing characters at line 1 column 71"},
      {std::string(127, '[') + std::string(127, ']'), "invalid type: sequence, expected a string at line 1 column 253"},
      {R"({"x": )" + std::string(127, '[') + std::string(127, ']') + "}", "recursion limit exceeded at line 1 column 133"},
      {R"({"hotkey": "a)", "EOF while parsing a string at line 1 column 13"},
      {R"({"hotkey" "a"})", "expected `:` at line 1 column 11"},
      {R"({"popupSeen": tru})", "expected ident at line 1 column 18"},
  };
  for (const auto& c : cases) {
    auto read = deserialize_config(c.text);
    // The error may be read only from a failed result, so a text accepted by mistake ends the test
    // here.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace vellumo::store
