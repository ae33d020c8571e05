/*
 * Pins how pack registry entries are ordered, looked up, appended and turned into file paths, on
 * vectors in memory and without touching a file. Names are matched exactly and may occur twice, so
 * the first two tests also fix which of several entries is meant.
 */
#include "packs/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::pack_entry;

// Reduces entries to their names, which makes the two "A" entries look alike; the path check at
// the end of the table test tells them apart.
std::vector<std::string> names_of(const std::vector<store::PackMeta>& registry) {
  std::vector<std::string> out;
  for (const auto& e : registry) out.push_back(e.name);
  return out;
}

TEST(ArrangeRegistry, Table) {
  struct Case {
    std::string_view label;
    std::vector<std::string> names;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"new order, one left out", {"C", "A"}, {"C", "A", "B", "A"}},
      {"unknown names skipped", {"X", "B"}, {"B", "A", "C", "A"}},
      {"empty keeps the order", {}, {"A", "B", "C", "A"}},
      {"a name twice moves the second entry of that name", {"A", "A", "C"}, {"A", "A", "C", "B"}},
      {"a name thrice, with two entries", {"A", "A", "A"}, {"A", "A", "B", "C"}},
      {"exact names only", {"c", "b"}, {"A", "B", "C", "A"}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, with "A" at both ends.
    std::vector<store::PackMeta> registry{pack_entry("A", "a.json"), pack_entry("B"), pack_entry("C"),
                                          pack_entry("A", "a-2.json")};
    // Each requested name takes the next unused entry of that name, and the rest follow in their
    // old order. For {"C", "A"} that is C and the first A, then B and the second A; a third "A"
    // finds no entry and is skipped.
    auto arranged = arrange_registry(registry, c.names);
    EXPECT_EQ(names_of(arranged), c.order) << c.label;
  }
  // The first "A" placed is the first of the registry.
  auto arranged =
      arrange_registry({pack_entry("A", "a.json"), pack_entry("A", "a-2.json")}, std::vector<std::string>{"A"});
  EXPECT_EQ(arranged[0].path, "a.json");
}

TEST(FindOrAppendPack, FindsTheFirstExactNameOrAppendsANewEntry) {
  std::vector<store::PackMeta> registry{pack_entry("Work", "work.json", true), pack_entry("Work", "w2.json")};
  // Comparing addresses shows that the result refers into the vector and is not a copy.
  EXPECT_EQ(&find_or_append_pack(registry, "Work"), &registry[0]);
  // Appending may move the vector's elements, so references taken earlier must not be used after
  // this call.
  store::PackMeta& added = find_or_append_pack(registry, "work");
  EXPECT_EQ(added, pack_entry("work"));
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_EQ(find_pack(registry, "WORK"), nullptr);
}

TEST(ResolvePackPaths, AbsolutePathsOfTheEntriesWithAFile) {
  const std::vector<store::PackMeta> registry{pack_entry("A", "a.json"), pack_entry("B"),
                                              pack_entry("C", "/other/c.json"), pack_entry("D", "sub/d.json")};
  // Relative paths are joined to the folder, the absolute one is kept, and B without a path is
  // left out: four entries, three paths in registry order.
  EXPECT_EQ(resolve_pack_paths(registry, "/data/packs"),
            (std::vector<std::string>{"/data/packs/a.json", "/other/c.json", "/data/packs/sub/d.json"}));
}

}  // namespace
}  // namespace vellumo::packs
