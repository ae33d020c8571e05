#include "shell/text_change.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumo::shell {
namespace {

struct ChangeCase {
  const char* name;
  std::string_view before, after;
  std::size_t front, back;
  std::string_view middle;
};

// Lengths are JavaScript's: "é" is one unit, "😀" (four bytes) two.
constexpr ChangeCase kChanges[] = {
    {"the same text", "{\"uses\":3}", "{\"uses\":3}", 10, 0, ""},
    {"one digit", "{\"uses\":3}", "{\"uses\":4}", 8, 1, "4"},
    {"a digit more", "{\"uses\":9}", "{\"uses\":10}", 8, 1, "10"},
    {"grown at the end", "ab", "abcd", 2, 0, "cd"},
    {"cut at the start", "xxab", "ab", 0, 2, ""},
    {"from nothing", "", "ab", 0, 0, "ab"},
    {"to nothing", "ab", "", 0, 0, ""},
    // A repeated letter may be shared by either end, never by both.
    {"one of a run taken out", "aaa", "aa", 2, 0, ""},
    {"wider characters before and after", "😀é1é😀", "😀é2é😀", 3, 3, "2"},
    // é (C3 A9) and è (C3 A8) share their first byte: the character goes whole.
    {"two characters that share a first byte", "aéb", "aèb", 1, 1, "è"},
    // Ends of € (E2 82 AC) and ¬ (C2 AC) are the same byte: not a shared end.
    {"two characters that share a last byte", "a€", "a¬", 1, 0, "¬"},
    {"four bytes for two", "a😀b", "a😁b", 1, 1, "😁"},
};

TEST(TextChange, IsWhatThePageAppliesInItsOwnUnits) {
  for (const ChangeCase& c : kChanges) {
    const TextChange change = text_change(c.before, c.after);
    EXPECT_EQ(change.front, c.front) << c.name;
    EXPECT_EQ(change.back, c.back) << c.name;
    EXPECT_EQ(change.middle, c.middle) << c.name;
  }
}

}  // namespace
}  // namespace vellumo::shell
