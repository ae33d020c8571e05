// The writer: number forms, escaping, and the two layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vellumo::json {
namespace {

// The text is read as a double even when it looks like an integer, which is why 420 comes out as
// 420.0.
struct NumberCase {
  std::string_view text;  // as read
  std::string_view written;
};

// Read, then written: the fewest digits that read back, always a fraction or exponent.
const NumberCase kNumbers[] = {
    {"0", "0.0"},
    {"-0", "-0.0"},
    {"420", "420.0"},
    {"336.8", "336.8"},
    {"1e-5", "0.00001"},
    {"9.9e-6", "9.9e-6"},
    {"1e15", "1000000000000000.0"},
    {"9999999999999998", "9999999999999998.0"},
    {"1e16", "1e+16"},
    {"1.5e-7", "1.5e-7"},
    {"1e-400", "0.0"},
    {"-1e-400", "-0.0"},
    {"0.1", "0.1"},
    {"123.456e3", "123456.0"},
    {"1.7976931348623157e308", "1.7976931348623157e+308"},
    {"5e-324", "5e-324"},
    {"2.2250738585072014e-308", "2.2250738585072014e-308"},
    {"18446744073709551616", "1.8446744073709552e+19"},
};

// The table pins where the notation changes: 1e-5 is written out while 9.9e-6 keeps its exponent,
// and 9999999999999998 is plain while 1e16 is not. A value too small for a double becomes zero and
// keeps its sign, whereas one too large is an error.
TEST(JsonNumbers, WrittenFormTable) {
  for (const auto& [text, written] : kNumbers) {
    double d = 0;
    auto read = from_text<double>(text, [](Reader& r, double& out) { return r.read_f64(out); });
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    d = *read;
    EXPECT_EQ(format_double(d), written) << text;
    // And it reads back as the same double, sign of zero included.
    auto back = parse(format_double(d));
    ASSERT_TRUE(back.has_value());
    // A non-null pointer shows that the written text was taken as floating. Without the fraction,
    // 420 would read back as an integer.
    ASSERT_NE(back->if_double(), nullptr) << written;
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(*back->if_double()), std::signbit(d));
    EXPECT_EQ(*back->if_double(), d) << written;
  }
  EXPECT_EQ(format_double(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(parse("1e400").error(), "number out of range at line 1 column 5");
}

TEST(JsonNumbers, IntegersStayExact) {
  // This is the largest u64. A double would round it up to 18446744073709551616.
  EXPECT_EQ(*parse("18446744073709551615")->if_u64(), 18446744073709551615u);
  EXPECT_EQ(*parse("-9223372036854775808")->if_i64(), std::numeric_limits<std::int64_t>::min());
  // One below the smallest i64 is not an error; the number falls back to a double and loses
  // exactness.
  EXPECT_NE(parse("-9223372036854775809")->if_double(), nullptr);
  EXPECT_EQ(write(*parse("[0, 7, -7, 18446744073709551615]"), Style::compact), "[0,7,-7,18446744073709551615]");
}

TEST(JsonNumbers, NonFiniteValuesStillReadBack) {
  // JSON has no spelling for NaN or infinity. NaN is written as zero, and negative infinity as the
  // lowest finite double, so the text stays a valid number.
  EXPECT_EQ(format_double(std::numeric_limits<double>::quiet_NaN()), "0.0");
  EXPECT_EQ(format_double(-std::numeric_limits<double>::infinity()), "-1.7976931348623157e+308");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  Writer w;
  // The length of 14 is needed to include the final zero byte, at which a constructor taking just
  // the literal would stop. The slash, 0x7F and the two bytes of é pass through unchanged.
  w.string(std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f\xC3\xA9\0", 14));
  EXPECT_EQ(w.text(), std::string("\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xC3\xA9\\u0000\""));
}

// The settings file's default layout, byte for byte: nested empty and full containers.
TEST(JsonWriter, PrettyLayout) {
  Writer w(Style::pretty);
  w.begin_object();
  // Members come out in the order of these calls, since the writer streams them and does not sort.
  w.key("hotkey").string("ctrl+alt+v");
  w.key("packs").begin_array();
  w.begin_object().key("name").string("Work").key("locked").boolean(false).end_object();
  w.begin_object().key("name").string("Reviews").key("color").string("red").end_object();
  w.end_array();
  // An empty container closes on the same line; the line break and indent appear only once there
  // is an element.
  w.key("none").begin_array().end_array();
  w.key("map").begin_object().end_object();
  w.key("popupWidth").number(0.0);
  w.key("uses").integer(std::uint64_t{18446744073709551615u});
  w.key("tags").begin_array().string("a").null().end_array();
  w.end_object();
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"hotkey\": \"ctrl+alt+v\",\n"
            "  \"packs\": [\n"
            "    {\n"
            "      \"name\": \"Work\",\n"
            "      \"locked\": false\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"Reviews\",\n"
            "      \"color\": \"red\"\n"
            "    }\n"
            "  ],\n"
            "  \"none\": [],\n"
            "  \"map\": {},\n"
            "  \"popupWidth\": 0.0,\n"
            "  \"uses\": 18446744073709551615,\n"
            "  \"tags\": [\n"
            "    \"a\",\n"
            "    null\n"
            "  ]\n"
            "}");
  // Going through a Value sorts the keys at each level: map and none now come before packs, and
  // locked before name. The compact style drops the spaces and line breaks.
  EXPECT_EQ(write(*parse(w.text()), Style::compact),
            "{\"hotkey\":\"ctrl+alt+v\",\"map\":{},\"none\":[],\"packs\":[{\"locked\":false,\"name\":\"Work\"},"
            "{\"color\":\"red\",\"name\":\"Reviews\"}],\"popupWidth\":0.0,\"tags\":[\"a\",null],"
            "\"uses\":18446744073709551615}");
}

TEST(JsonWriter, EmptyDocumentsAndReuse) {
  Writer w(Style::pretty);
  w.begin_array().end_array();
  // take() hands over the text and leaves the writer ready for a new document: the -3 that follows
  // has no comma and no trace of the array.
  EXPECT_EQ(w.take(), "[]");
  w.integer(-3);
  EXPECT_EQ(w.take(), "-3");
  EXPECT_EQ(write(Value(Object()), Style::pretty), "{}");
}

}  // namespace
}  // namespace vellumo::json
