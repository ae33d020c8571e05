// An unreadable snippets.json is moved aside and the library starts empty; the pack
// files then hold the only readable copy of the user's prompts. Whatever made the
// library unreadable, no later write of a pack file may lose one of them: each file
// that held prompts is copied before the first pass writes it, the notice names the
// copies, and a copy that cannot be made holds its file as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/pack_sync.hpp"
#include "packs_fixture.hpp"
#include "store/notices.hpp"
#include "store/read_file.hpp"

namespace vellumo::packs {
namespace {

using testing::pack_entry;
using testing::PacksTest;
using testing::prompt;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

// A pack file of `count` prompts, "<name> 1" to "<name> <count>".
std::string pack_file_of(std::string_view name, int count) {
  store::Library library;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::string(name) + " " + std::to_string(i);
    library.push_back(prompt(n, n, "text of " + n, std::string(name), i % 2 ? "" : "Group", {"tag"}));
  }
  return render_pack_file(name, pack_export_entries(library, name));
}

constexpr std::string_view kDraftsOnly = R"({"name": "Ideas", "prompts": [{"title": "New prompt", "text": " "}]})";

// The title of every prompt (untouched drafts aside) in the pack files under the
// packs folder, copies included.
std::multiset<std::string> titles_on_disk(const fs::path& folder) {
  std::multiset<std::string> titles;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    auto value = json::parse(read_bytes(e.path()));
    const json::Value* prompts = value ? value->find("prompts") : nullptr;
    if (!prompts || !prompts->if_array()) continue;
    for (const auto& p : *prompts->if_array()) {
      const json::Value* title = p.find("title");
      if (!is_draft_entry(p) && title && title->if_string()) titles.insert(*title->if_string());
    }
  }
  return titles;
}

class LibraryRecovery : public PacksTest {
 protected:
  void SetUp() override { state.keep_pack_files_on_recovery = keep_pack_files_after_recovery; }

  // A registry of four packs: two whose files hold prompts, one of drafts only, and
  // one whose file is gone.
  void write_packs() {
    save_registry({pack_entry("Starter", "starter.json"), pack_entry("Work", "work.json"),
                   pack_entry("Ideas", "ideas.json"), pack_entry("Gone", "gone.json")});
    write_bytes(packs() / "starter.json", pack_file_of("Starter", 14));
    write_bytes(packs() / "work.json", pack_file_of("Work", 3));
    write_bytes(packs() / "ideas.json", kDraftsOnly);
  }

  std::string recovered_message() {
    for (const auto& n : store::take_notices(app))
      if (n.kind == "library-recovered") return n.message;
    ADD_FAILURE() << "no library-recovered notice";
    return {};
  }
};

// The four ways the library reads as no library at all; after each, a prompt is added
// to every pack and one is edited, and every prompt the pack files held is still in a
// file: the copies the notice names hold the files as they were.
TEST_F(LibraryRecovery, NoPackFileLosesAPromptWhateverMadeTheLibraryUnreadable) {
  const std::string library = store::serialize_snippet_list({prompt("s1", "Starter 1", "t", "Starter")});
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"cut short", library.substr(0, library.size() / 2)},
      {"an object, not an array", R"({"id": "s1", "title": "Starter 1"})"},
      {"a record lacking its title", R"([{"id": "s1", "text": "t", "pack": "Starter"}])"},
      {"invalid JSON", "[{'id': 's1'}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    write_packs();
    write_bytes(data() / "snippets.json", c.content);
    const std::multiset<std::string> before = titles_on_disk(packs());
    ASSERT_EQ(before.size(), 17u);

    auto loaded = store::load_library(app);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_TRUE(loaded->empty());
    const std::string kept_starter = (packs() / "deleted" / "starter.json").string();
    const std::string kept_work = (packs() / "deleted" / "work.json").string();
    const std::string message = recovered_message();
    EXPECT_NE(message.find("the prompts your pack files held are kept in " + kept_starter + " and " + kept_work +
                           ": import those files"),
              std::string::npos)
        << message;
    EXPECT_EQ(read_bytes(kept_starter), pack_file_of("Starter", 14));
    EXPECT_EQ(read_bytes(kept_work), pack_file_of("Work", 3));
    EXPECT_FALSE(fs::exists(packs() / "deleted" / "ideas.json"));  // drafts only: nothing to lose

    store::Library now{prompt("n1", "Added", "new", "Starter"), prompt("n2", "Added too", "new", "Work"),
                       prompt("n3", "An idea", "new", "Ideas"), prompt("n4", "Back", "new", "Gone")};
    save_library(now);
    ASSERT_TRUE(sync_pack_files(app, now));
    now[0].title = "Added, renamed";
    save_library(now);
    ASSERT_TRUE(sync_pack_files(app, now));

    EXPECT_EQ(read_bytes(packs() / "starter.json"), render_pack_file("Starter", pack_export_entries(now, "Starter")));
    const std::multiset<std::string> after = titles_on_disk(packs());
    for (const auto& title : before) EXPECT_TRUE(after.contains(title)) << title;
  }
}

// A copy that cannot be made (a file stands where the "deleted" folder goes) is told
// in the notice, and its pack file is never written this launch, not even when its
// pack gets prompts.
TEST_F(LibraryRecovery, AFileWhoseCopyCannotBeKeptIsHeldAsItIs) {
  write_packs();
  write_bytes(packs() / "deleted", "a file where the folder would go");
  write_bytes(data() / "snippets.json", "[");

  ASSERT_TRUE(store::load_library(app));
  const std::string message = recovered_message();
  EXPECT_NE(message.find("Couldn't keep a copy of " + (packs() / "starter.json").string() + " (" +
                         (packs() / "deleted").string() + ": "),
            std::string::npos)
      << message;
  EXPECT_NE(message.find(", so those pack files are not written this launch"), std::string::npos) << message;

  const store::Library now{prompt("n1", "Added", "new", "Starter"), prompt("n2", "Added too", "new", "Work")};
  save_library(now);
  ASSERT_TRUE(sync_pack_files(app, now));
  EXPECT_EQ(read_bytes(packs() / "starter.json"), pack_file_of("Starter", 14));
  EXPECT_EQ(read_bytes(packs() / "work.json"), pack_file_of("Work", 3));
}

// Without a pack file that holds prompts, the notice does not send the user to a
// moved file that cannot be read as it is.
TEST_F(LibraryRecovery, WithoutPromptsInPackFilesTheNoticeSaysTheMovedFileNeedsMending) {
  write_bytes(data() / "snippets.json", "[");
  ASSERT_TRUE(store::load_library(app));
  const std::string message = recovered_message();
  EXPECT_TRUE(message.ends_with(
      " and the library starts empty \u2014 it can't be read as it is, so copying it back over snippets.json brings "
      "nothing back until it is mended."))
      << message;
}

}  // namespace
}  // namespace vellumo::packs
