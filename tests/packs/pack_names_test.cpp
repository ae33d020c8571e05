/*
 * Fixes which names a pack may take and how two names are compared. A name is refused when it is
 * blank or clashes, ignoring ASCII case, with a pack in the registry or one that only prompts in
 * the library mention. One name can be excepted, which lets a pack keep its name or change just
 * its case. Most rules sit in one table run against a single registry and library; the separate
 * tests cover the order of the two searches and the comparison itself.
 */
#include "packs/pack_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::pack_entry;
using testing::prompt;

struct NameCase {
  std::string_view label;
  std::string_view name;
  // The one name that doesn't count as a clash. With "Work" excepted, "WORK" is accepted; with
  // "Ideas" excepted, "work" still clashes with "Work".
  std::optional<std::string_view> except;
  std::string_view error;  // empty: accepted
};

// Registry: Work, STRASSE. Library: a prompt of the unregistered pack Ideas and an
// untouched draft of the pack Drafts (drafts count here).
const NameCase kNames[] = {
    {"empty", "", std::nullopt, "A pack needs a name"},
    {"three blanks", "   ", std::nullopt, "A pack needs a name"},
    {"tab and no-break space", "\t\u00a0\u3000", std::nullopt, "A pack needs a name"},
    {"a free name", "Home", std::nullopt, ""},
    {"ASCII case of a registry entry", "work", std::nullopt, "Pack \"Work\" already exists"},
    {"exactly a registry entry", "Work", std::nullopt, "Pack \"Work\" already exists"},
    {"the excepted name itself", "Work", "Work", ""},
    {"a case change of the excepted name", "WORK", "Work", ""},
    {"no Unicode case folding", "Stra\u00dfe", std::nullopt, ""},
    {"no trimming", " Work", std::nullopt, ""},
    {"only ASCII letters fold", "\u00e4rger", std::nullopt, ""},
    {"a pack that only the library knows", "IDEAS", std::nullopt, "Pack \"Ideas\" already exists"},
    {"a pack of drafts only", "drafts", std::nullopt, "Pack \"Drafts\" already exists"},
    {"the excepted name does not hide another clash", "work", "Ideas", "Pack \"Work\" already exists"},
};

TEST(ValidatePackName, Table) {
  const std::vector<store::PackMeta> registry{pack_entry("Work", "work.json"), pack_entry("STRASSE")};
  store::Library library{prompt("1", "Idea", "text", "Ideas"), prompt("2", "New prompt", "", "Drafts"),
                         prompt("3", "Ärger", "text", "\u00c4rger")};
  for (const auto& c : kNames) {
    auto result = validate_pack_name(registry, library, c.name, c.except);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the expectation fails, which is when there is an
      // error to read.
      EXPECT_TRUE(result) << c.label << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << c.label;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

TEST(ValidatePackName, RegistryClashesAreReportedBeforeLibraryClashes) {
  const std::vector<store::PackMeta> registry{pack_entry("Notes")};
  // The spellings differ so that the message shows where the clash was found: "Notes" comes from
  // the registry, "NOTES" from the library.
  store::Library library{prompt("1", "t", "x", "NOTES")};
  EXPECT_EQ(validate_pack_name(registry, library, "notes").error(), "Pack \"Notes\" already exists");
  EXPECT_EQ(validate_pack_name({}, library, "notes").error(), "Pack \"NOTES\" already exists");
}

TEST(SamePackName, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(same_pack_name("Work", "wORK"));
  EXPECT_FALSE(same_pack_name("Work", "Works"));
  EXPECT_FALSE(same_pack_name("\u00c4", "\u00e4"));
  // The excepted name is compared exactly with the first argument: "Work" is skipped here, but
  // "work" on the next line doesn't cover it.
  EXPECT_FALSE(same_pack_name("Work", "work", "Work"));
  EXPECT_TRUE(same_pack_name("Work", "work", "work"));  // only the candidate is excepted
}

}  // namespace
}  // namespace vellumo::packs
