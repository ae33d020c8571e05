/*
 * Fixes the exact content of the built-in prompts and the rules that build them. Each pack has an
 * id prefix, and seed_snippet joins it to the title, lower-cased and with spaces turned to dashes,
 * to make a stable id. The same ids matter later, when normalize_library uses them to restore a
 * pack name that was emptied. The reader for pack texts is tested too, down to the wording and
 * column of its errors.
 */
#include "store/seed_library.hpp"

#include <gtest/gtest.h>

#include "store/normalize_library.hpp"

namespace vellumo::store {
namespace {

TEST(SeedLibrary, TheTwentyPromptsInOrder) {
  struct Row {
    const char* pack;
    const char* title;
    const char* tag;
    const char* id;
  };
  const Row rows[] = {
      {"Starter", "Root cause first", "fix", "starter-root-cause-first"},
      {"Starter", "Go ahead", "go", "starter-go-ahead"},
      {"Starter", "Go with your recommendation", "go", "starter-go-with-your-recommendation"},
      {"Starter", "What do you recommend?", "ask", "starter-what-do-you-recommend?"},
      {"Starter", "I didn't understand", "ask", "starter-i-didn't-understand"},
      {"Starter", "One question at a time", "ask", "starter-one-question-at-a-time"},
      {"Starter", "Should we go multi-agent?", "ask", "starter-should-we-go-multi-agent?"},
      {"Starter", "Curate this prompt", "ask", "starter-curate-this-prompt"},
      {"Starter", "Next work", "plan", "starter-next-work"},
      {"Starter", "Let's work on these goals", "plan", "starter-let's-work-on-these-goals"},
      {"Starter", "This is all", "plan", "starter-this-is-all"},
      {"Starter", "Plan first", "plan", "starter-plan-first"},
      {"Starter", "Document the plan", "plan", "starter-document-the-plan"},
      {"Starter", "Sum up for later", "steer", "starter-sum-up-for-later"},
      {"Claude Code", "Start Claude", "command", "claude-code-start-claude"},
      {"Claude Code", "Continue last chat", "command", "claude-code-continue-last-chat"},
      {"Claude Code", "Remote Control", "command", "claude-code-remote-control"},
      {"Claude Code", "Clear", "command", "claude-code-clear"},
      {"Claude Code", "Compact", "command", "claude-code-compact"},
      {"Claude Code", "Set up this repo", "command", "claude-code-set-up-this-repo"},
  };
  const Library library = seed_library();
  // This must stop the test on a mismatch, because the loop below indexes rows by the library's
  // size.
  ASSERT_EQ(library.size(), std::size(rows));
  for (std::size_t i = 0; i < library.size(); ++i) {
    const Snippet& s = library[i];
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(s.pack, rows[i].pack);
    EXPECT_EQ(s.title, rows[i].title);
    EXPECT_EQ(s.tags, std::vector<std::string>{rows[i].tag});
    EXPECT_EQ(s.id, rows[i].id);
    EXPECT_EQ(s.group, "");
    EXPECT_TRUE(s.config_values.empty());
    EXPECT_EQ(s.category, "");
    EXPECT_EQ(s.uses, 0u);
    EXPECT_FALSE(s.pinned);
    EXPECT_EQ(s.pinned_at, 0u);
    EXPECT_FALSE(s.auto_enter);
  }
  EXPECT_EQ(library[0].text, "Here's the error:\n\n{clipboard}\n\nFind out why it happens before you fix anything.");
  // The quoted phrase in this text is the title of the next prompt, rows[10], so the two have to
  // change together.
  EXPECT_EQ(library[9].text,
            "I'll write down a few things I want us to work on. We'll start when I say \"This is all\".\n\n{goal}");
  EXPECT_EQ(library[16].text, "claude remote-control --name \"{name}\"");
  // A second call gives an equal library, so ids and counters depend on neither time nor chance.
  EXPECT_EQ(seed_library(), library);
}

TEST(SeedLibrary, WrittenFormOfASeedPrompt) {
  // The written object has no category and, because it is false here, no autoEnter; the other
  // empty or zero fields are still written out.
  const std::string file = serialize_snippet_list({seed_library()[1]});
  EXPECT_EQ(file,
            "[\n  {\n    \"id\": \"starter-go-ahead\",\n    \"title\": \"Go ahead\",\n"
            "    \"text\": \"Go ahead. You have the green light.\",\n    \"tags\": [\n      \"go\"\n    ],\n"
            "    \"pack\": \"Starter\",\n    \"group\": \"\",\n    \"configValues\": {},\n    \"uses\": 0,\n"
            "    \"pinned\": false,\n    \"pinnedAt\": 0\n  }\n]");
}

TEST(SeedLibrary, EmptiedPackComesBackOnLoadByTheIdPrefix) {
  Library library = seed_library();
  // Index 0 has an id starting with "starter-" and gets its pack back. Index 14 is
  // "claude-code-start-claude", whose prefix is not restored, so it lands in "My prompts" instead
  // of "Claude Code".
  library[0].pack.clear();
  library[14].pack.clear();
  normalize_library(library);
  EXPECT_EQ(library[0].pack, "Starter");
  EXPECT_EQ(library[14].pack, "My prompts");
}

TEST(SeedSnippet, IdsAndTags) {
  struct Case {
    const char* title;
    const char* id;
  };
  // Each plain space becomes one dash, with no trimming or merging: two blanks give "--", and "
  // Edge " gives "-edge-" after the prefix. Tabs and no-break spaces are left alone. The literals
  // with A0 are split before "break" because b is a hex digit and would otherwise be read as part
  // of the escape.
  const Case cases[] = {
      {"What do you recommend?", "p-what-do-you-recommend?"},
      {"Two  blanks", "p-two--blanks"},
      {" Edge ", "p--edge-"},
      {"Tab\there", "p-tab\there"},
      {"No\xC2\xA0" "break", "p-no\xC2\xA0" "break"},
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3 X", "p-\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82-x"},  // ΣΟΦΟΣ: final ς
      {"STRASSE \xC3\x84rger", "p-strasse-\xC3\xA4rger"},
  };
  for (const auto& c : cases) {
    // The prefix brings its own dash, as nothing is inserted between it and the title. Tags are
    // lower-cased, while title and text stay as given.
    Snippet s = seed_snippet("p-", "Pack", {c.title, {"LOUD", "quiet"}, "body"});
    EXPECT_EQ(s.id, c.id) << c.title;
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.text, "body");
    EXPECT_EQ(s.pack, "Pack");
    EXPECT_EQ(s.tags, (std::vector<std::string>{"loud", "quiet"}));
  }
}

TEST(SeedPackReader, AcceptsPackTextsAndRefusesWhatTheStrictReaderRefuses) {
  // One prompt comes as an object and one as an array in the order title, tags, text. The object
  // may leave out its tags, which then stay empty, and the unknown member "x" is skipped.
  auto pack = deserialize_seed_pack(R"({"name": "N", "x": 1, "prompts": [{"title": "T", "text": "B"}, ["U", ["a"], "C"]]})");
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(*pack, (SeedPack{"N", {{"T", {}, "B"}, {"U", {"a"}, "C"}}}));

  struct Case {
    const char* text;
    const char* error;
  };
  // The column is where reading stopped. A missing field is found at the closing brace of its own
  // object, so an absent title gives 39, the inner brace, not 41. A duplicate is refused as soon
  // as its key is read: the second "name" ends at column 20.
  const Case cases[] = {
      {R"({"prompts": []})", "missing field `name` at line 1 column 15"},
      {R"({"name": "N"})", "missing field `prompts` at line 1 column 13"},
      {R"({"name": "N", "prompts": [{"text": "B"}]})", "missing field `title` at line 1 column 39"},
      {R"(["N"])", "invalid length 1, expected struct SeedPack with 2 elements at line 1 column 5"},
      {R"({"name": "N", "prompts": [["T"]]})", "invalid length 1, expected struct SeedPrompt with 3 elements at line 1 column 31"},
      {R"({"name": null, "prompts": []})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"name": "N", "prompts": [5]})", "invalid type: integer `5`, expected struct SeedPrompt at line 1 column 27"},
      {"5", "invalid type: integer `5`, expected struct SeedPack at line 1 column 1"},
      {R"({"name": "N", "name": "M", "prompts": []})", "duplicate field `name` at line 1 column 20"},
  };
  for (const auto& c : cases) {
    auto read = deserialize_seed_pack(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(SeedPacks, PrefixesAreTheirOwnConstants) {
  ASSERT_EQ(seed_packs().size(), 2u);
  EXPECT_EQ(seed_packs()[0].id_prefix, "starter-");
  EXPECT_EQ(seed_packs()[1].id_prefix, "claude-code-");
}

}  // namespace
}  // namespace vellumo::store
