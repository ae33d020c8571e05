/*
 * Pins down the exact bytes a pack is written as and what is accepted when such a file is read
 * back. Rendering is compared with whole expected strings, while reading a name and spotting draft
 * entries run through tables of inputs. Tests that read a pack name go through real files in a
 * temporary folder, so path errors are covered as well. The draft rule is checked from two sides,
 * on a library prompt and on a parsed JSON entry, and the last test settles which characters count
 * as blank.
 */
#include "packs/pack_file_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.hpp"
#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::prompt;
using testing::TempFolder;
using testing::write_bytes;

// Keys come out in alphabetical order, an empty group is left out while empty tags stay as [], and
// no newline follows the closing brace. Quotes, backslashes and control characters are escaped;
// the slash and non-ASCII text are written as they are.
TEST(RenderPackFile, GoldenPackWithPrompts) {
  // The second prompt's pack differs from "Work" only in case, so two exported entries out of
  // three show that the export matches pack names exactly.
  store::Library library{
      prompt("a", "Reply", "Dear {name},\n\nThanks.", "Work", "Email", {"mail", "reply"}),
      prompt("b", "Elsewhere", "not in this pack", "work"),
      prompt("c", "Summary", "Summarise \"this\" \\ that/those\t\x01\x1f\b\f\r \u2014 \u00fcn\u00ef \U0001F680",
             "Work"),
  };
  library[2].uses = 9;  // nothing but the four members is written
  library[2].pinned = true;
  library[2].auto_enter = true;
  library[2].config_values = {{"k", "v"}};

  const auto entries = pack_export_entries(library, "Work");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(render_pack_file("Work", entries),
            "{\n"
            "  \"name\": \"Work\",\n"
            "  \"prompts\": [\n"
            "    {\n"
            "      \"group\": \"Email\",\n"
            "      \"tags\": [\n"
            "        \"mail\",\n"
            "        \"reply\"\n"
            "      ],\n"
            "      \"text\": \"Dear {name},\\n\\nThanks.\",\n"
            "      \"title\": \"Reply\"\n"
            "    },\n"
            "    {\n"
            "      \"tags\": [],\n"
            "      \"text\": \"Summarise \\\"this\\\" \\\\ that/those\\t\\u0001\\u001f\\b\\f\\r \u2014 \u00fcn\u00ef "
            "\U0001F680\",\n"
            "      \"title\": \"Summary\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(RenderPackFile, GoldenPackWithoutPrompts) {
  // The pack name is escaped like other text, and an empty list stays on one line as [].
  EXPECT_EQ(render_pack_file("Ideas \"new\"", {}),
            "{\n"
            "  \"name\": \"Ideas \\\"new\\\"\",\n"
            "  \"prompts\": []\n"
            "}");
}

TEST(RenderPackFile, ReadsBackAsAPackWithTheSameName) {
  TempFolder folder;
  const std::vector<PackEntry> entries{{"", {"t"}, "x", "T"}};
  write_bytes(folder.path() / "p.json", render_pack_file("Caf\u00e9 \u03a3", entries));
  EXPECT_EQ(read_pack_name(folder.path() / "p.json"), "Caf\u00e9 \u03a3");
}

TEST(ReadPackName, TakesOnlyATopLevelNameText) {
  TempFolder folder;
  struct Case {
    std::string_view bytes;
    // nullopt means that no name could be read, which is not the same as an empty name.
    std::optional<std::string> name;
  };
  // A byte order mark and trailing white space are accepted, but text after the object or a
  // trailing comma spoils the whole file, even though the name came before it.
  const Case cases[] = {
      {R"({"name": "Work", "prompts": []})", "Work"},
      {"\xEF\xBB\xBF{\"name\": \"Work\"}", "Work"},
      {"{\"name\": \"Work\"}\n\t ", "Work"},
      {R"({"prompts": [], "name": ""})", ""},
      {R"(["Work"])", std::nullopt},
      {R"({"name": 7})", std::nullopt},
      {R"({"name": null})", std::nullopt},
      {R"({"pack": {"name": "Work"}})", std::nullopt},
      {R"({"name": "Work"} x)", std::nullopt},
      {R"({"name": "Work",})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    write_bytes(folder.path() / "p.json", c.bytes);
    EXPECT_EQ(read_pack_name(folder.path() / "p.json"), c.name) << c.bytes;
  }
  EXPECT_EQ(read_pack_name(folder.path() / "missing.json"), std::nullopt);
  EXPECT_EQ(read_pack_name(folder.path()), std::nullopt);  // a folder
}

TEST(Drafts, AnUntouchedDraftIsANewPromptNeverWrittenOrUsed) {
  auto draft = prompt("d", "New prompt", "", "Ideas");
  EXPECT_TRUE(is_untouched_draft(draft));
  // The last character is an em space, so blank text is not limited to ASCII white space.
  draft.text = " \n\t\u2003";
  EXPECT_TRUE(is_untouched_draft(draft));
  draft.text = "x";
  EXPECT_FALSE(is_untouched_draft(draft));
  draft.text = "";
  // One use is enough to make it a real prompt, even with the text empty again.
  draft.uses = 1;
  EXPECT_FALSE(is_untouched_draft(draft));
  // The title has to match exactly; another case or a trailing space makes it the user's own.
  EXPECT_FALSE(is_untouched_draft(prompt("d", "New Prompt", "", "Ideas")));
  EXPECT_FALSE(is_untouched_draft(prompt("d", "New prompt ", "", "Ideas")));
}

TEST(Drafts, ADraftEntryOfAFile) {
  struct Case {
    std::string_view json;
    bool draft;
  };
  // A text that is missing or not a string counts as blank, whereas the title must be present and
  // exact. A bare string is no draft even when it equals the title.
  const Case cases[] = {
      {R"({"title": "New prompt", "text": ""})", true},
      {R"({"title": "New prompt"})", true},
      {R"({"title": "New prompt", "text": 5})", true},
      {R"({"title": "New prompt", "text": " \n"})", true},
      {R"({"title": "New prompt", "text": "x"})", false},
      {R"({"title": "New Prompt", "text": ""})", false},
      {R"({"text": ""})", false},
      {R"("New prompt")", false},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.json);
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(is_draft_entry(*value), c.draft) << c.json;
  }
}

TEST(IsBlank, UsesTheUnicodeWhiteSpaceProperty) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\n\r\v\f\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"));
  EXPECT_FALSE(is_blank("\u200b"));  // zero-width space is not white space
  EXPECT_FALSE(is_blank("\ufeff"));
  EXPECT_FALSE(is_blank(" a "));
}

}  // namespace
}  // namespace vellumo::packs
