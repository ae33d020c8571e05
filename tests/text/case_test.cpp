// Full case mapping with the root rules, whatever the process locale says.
#include <gtest/gtest.h>

#include <unicode/uloc.h>

#include <string>

#include "text/case.hpp"

namespace vellumo::text {
namespace {

struct CaseRow {
  std::string_view input, lower, upper;
};

const CaseRow kCases[] = {
    {"Code Review", "code review", "CODE REVIEW"},
    {"", "", ""},
    // İ lower-cases to i plus a combining dot above; ı upper-cases to plain I.
    {"\xC4\xB0stanbul", "i\xCC\x87stanbul", "\xC4\xB0STANBUL"},
    {"\xC4\xB1rmak", "\xC4\xB1rmak", "IRMAK"},
    // ß becomes SS (one character to two); the capital ẞ lower-cases to ß.
    {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
    {"\xE1\xBA\x9E", "\xC3\x9F", "\xE1\xBA\x9E"},
    // Greek: capital sigma is final ς at the end of a word, σ elsewhere.
    {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1",
     "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91"},
    // ŉ upper-cases to two characters; the ﬁ ligature to FI.
    {"\xC5\x89", "\xC5\x89", "\xCA\xBCN"},
    {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},
    // Beyond the BMP: Deseret.
    {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},
    // Malformed input is replaced, never dropped silently.
    {"A\xFF" "B", "a\xEF\xBF\xBD" "b", "A\xEF\xBF\xBD" "B"},
};

TEST(TextCase, RootMappings) {
  for (const auto& [input, lower, upper] : kCases) {
    EXPECT_EQ(to_lower(input), lower) << input;
    EXPECT_EQ(to_upper(input), upper) << input;
  }
}

TEST(TextCase, DefaultLocaleDoesNotLeakIn) {
  // Under Turkish rules "I" would lower-case to a dotless i; the root rules keep "i".
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(to_lower("I\xC3\x84"), "i\xC3\xA4");
  EXPECT_EQ(to_upper("i\xC3\xA4"), "I\xC3\x84");
  uloc_setDefault(saved.c_str(), &status);
}

}  // namespace
}  // namespace vellumo::text
