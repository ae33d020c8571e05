// A missing or unreadable snippets.json: the library comes back from what can still be
// read (the records the file holds whole, then the pack files' prompts that none of
// them holds), and no later write of a pack file may lose a prompt. A pack file that
// does not read is copied aside before anything writes it, and a file whose copy
// cannot be made is held as it is, whatever becomes of its pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "packs/pack_file_create.hpp"
#include "packs/pack_file_format.hpp"
#include "packs/pack_lifecycle.hpp"
#include "packs/pack_file_restore.hpp"
#include "packs/pack_sync.hpp"
#include "packs_fixture.hpp"
#include "store/notices.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"

namespace vellumo::packs {
namespace {

using testing::pack_entry;
using testing::PacksTest;
using testing::prompt;
using testing::read_bytes;
using testing::entries;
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

class LibraryRecovery : public PacksTest {
 protected:
  void SetUp() override { state.library_restorer = make_pack_file_restorer(); }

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

// A damage done to the data folder before a start: the new bytes of snippets.json
// (none: the file is gone), given its bytes and its prompts, and the ids of the
// prompts whose records it still holds whole.
struct Damaged {
  std::optional<std::string> content;
  std::vector<std::string> whole;
};
using Damage = Damaged (*)(const std::string& bytes, const store::Library& library);

std::vector<std::string> ids_of(const store::Library& library, std::size_t count) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count && i < library.size(); ++i) ids.push_back(library[i].id);
  return ids;
}

// Cut inside the record at `index` (at its title), so the records before it are whole.
Damaged cut_at_record(const std::string& bytes, const store::Library& library, std::size_t index) {
  const auto at = bytes.find("\"title\": " + json::write(json::Value(library.at(index).title), json::Style::compact));
  return {bytes.substr(0, at + 12), ids_of(library, index)};
}

// A file a pack damage leaves at its path: its first half.
std::string cut_in_half(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

constexpr Damage kMissing = [](const std::string&, const store::Library&) { return Damaged{std::nullopt, {}}; };
constexpr Damage kCutInFirstRecord = [](const std::string& b, const store::Library& l) { return cut_at_record(b, l, 0); };
constexpr Damage kCutInThirdRecord = [](const std::string& b, const store::Library& l) { return cut_at_record(b, l, 2); };
constexpr Damage kCutBeforeClosingBracket = [](const std::string& b, const store::Library& l) {
  return Damaged{b.substr(0, b.rfind(']')), ids_of(l, l.size())};
};
constexpr Damage kInvalidJson = [](const std::string& b, const store::Library& l) {
  auto at = b.find("\"title\": ", b.find(l.at(2).id));
  std::string bad = b;
  bad.replace(at, 9, "\"title\": '");  // the third record's title no longer reads
  return Damaged{bad, ids_of(l, 2)};
};
constexpr Damage kAnObject = [](const std::string&, const store::Library&) {
  return Damaged{std::string(R"({"id": "s1", "title": "Starter 1"})"), {}};
};
constexpr Damage kRecordWithoutTitle = [](const std::string&, const store::Library& l) {
  store::Library without = l;
  std::string bytes = store::serialize_snippet_list(without);
  const std::string title = "\"title\": " + json::write(json::Value(l.at(1).title), json::Style::compact) + ",";
  bytes.erase(bytes.find(title), title.size());
  std::vector<std::string> whole;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (i != 1) whole.push_back(l[i].id);
  return Damaged{bytes, whole};
};

class LibraryRestore : public LibraryRecovery {
 protected:
  // The library as it stood before the damage: records with what no pack file keeps
  // (pins, uses, auto-enter, saved values), one prompt only the library has, and
  // pack files in step with it.
  void write_folder() {
    write_packs();
    store::Library library;
    auto add = [&](std::string id, std::string title, std::string pack, std::string group) {
      auto s = prompt(std::move(id), title, "text of " + title, std::move(pack), std::move(group), {"tag"});
      library.push_back(std::move(s));
      return &library.back();
    };
    add("s1", "Starter 1", "Starter", "")->pinned = true;
    library.back().pinned_at = 1700000000000;
    library.back().uses = 7;
    add("w1", "Work 1", "Work", "")->auto_enter = true;
    library.back().config_values = {{"name", "Ada"}};
    add("solo", "Only in the library", "My prompts", "");
    add("w2", "Work 2", "Work", "Group")->uses = 2;
    add("s2", "Starter 2", "Starter", "Group");
    save_library(library);
  }

  // What must come back: every entry of every pack file that reads, by pack.
  std::vector<std::pair<std::string, PackEntry>> readable_entries() {
    std::vector<std::pair<std::string, PackEntry>> out;
    for (const auto& entry : registry_on_disk()) {
      if (!fs::exists(packs() / entry.path)) continue;
      auto value = json::parse(read_bytes(packs() / entry.path));
      const json::Value* list = value ? value->find("prompts") : nullptr;
      if (!list || !list->if_array()) continue;
      for (const auto& element : *list->if_array())
        if (auto e = read_pack_entry(element); e && !is_draft_entry(element)) out.emplace_back(entry.name, *e);
    }
    return out;
  }
};

bool holds(const store::Library& library, const std::string& pack, const PackEntry& entry) {
  return std::ranges::any_of(library, [&](const store::Snippet& s) {
    return s.pack == pack && PackEntry{s.group, s.tags, s.text, s.title} == entry;
  });
}

// Each damage, alone and with pack files cut short too, started twice over: after each
// start every whole record (with all its fields) and every prompt of a pack file that
// reads is in the library, once; the notice says what came back from where; and after
// a prompt is added to each pack, every pack file still holds its prompts, or a copy of
// it is kept and named.
TEST_F(LibraryRestore, EveryPromptThatCanBeReadComesBackAndNoPackFileLosesOne) {
  const struct {
    const char* name;
    Damage damage;
    std::vector<std::string> cut_packs;  // pack files cut short as well
  } cases[] = {
      {"snippets.json missing", kMissing, {}},
      {"cut short in its first record", kCutInFirstRecord, {}},
      {"cut short in its third record", kCutInThirdRecord, {}},
      {"cut short before its closing bracket", kCutBeforeClosingBracket, {}},
      {"invalid JSON", kInvalidJson, {}},
      {"an object", kAnObject, {}},
      {"a record without a title", kRecordWithoutTitle, {}},
      {"cut short, and a pack file too", kCutInThirdRecord, {"work.json"}},
      {"cut short, and both pack files too", kCutInThirdRecord, {"work.json", "starter.json"}},
      {"missing, and a pack file cut short", kMissing, {"work.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    write_folder();
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("start " + std::to_string(round));
      state.held_pack_files.with([](auto& held) { held.clear(); });
      store::take_notices(app);
      const std::string bytes = read_bytes(data() / "snippets.json");
      const store::Library before = *store::load_library(app);
      const Damaged damaged = c.damage(bytes, before);
      if (damaged.content)
        write_bytes(data() / "snippets.json", *damaged.content);
      else
        fs::remove(data() / "snippets.json");
      std::vector<std::pair<fs::path, std::string>> unreadable;
      for (const auto& file : c.cut_packs) {
        write_bytes(packs() / file, cut_in_half(read_bytes(packs() / file)));
        unreadable.emplace_back(packs() / file, read_bytes(packs() / file));
      }
      const auto from_files = readable_entries();

      ensure_pack_files_at_start(app);
      auto loaded = store::load_library(app);
      ASSERT_TRUE(loaded) << loaded.error();
      const store::Library& library = *loaded;

      for (const auto& id : damaged.whole) {
        const auto was = std::ranges::find(before, id, &store::Snippet::id);
        EXPECT_NE(std::ranges::find(library, *was), library.end()) << "whole record " << id;
      }
      for (const auto& [pack, entry] : from_files) EXPECT_TRUE(holds(library, pack, entry)) << entry.title;
      std::set<std::tuple<std::string, std::string, std::string>> seen;
      for (const auto& s : library) EXPECT_TRUE(seen.insert({s.pack, s.title, s.text}).second) << "twice: " << s.title;

      const std::string message = recovered_message();
      if (damaged.content) {
        EXPECT_NE(message.find("The file was moved to " + (data() / "snippets.json.corrupt-").string()),
                  std::string::npos)
            << message;
      }
      for (const auto& [file, content] : unreadable) {
        const auto copies = entries(packs() / "deleted");
        const auto kept = std::ranges::find_if(
            copies, [&](const std::string& name) { return read_bytes(packs() / "deleted" / name) == content; });
        ASSERT_NE(kept, copies.end()) << "no copy of " << file;
        EXPECT_NE(message.find((packs() / "deleted" / *kept).string()), std::string::npos) << message;
      }
      // Every file whose prompts are not all among the whole records is named with them.
      for (const auto& entry : registry_on_disk()) {
        const bool gave = std::ranges::any_of(from_files, [&](const auto& f) {
          return f.first == entry.name &&
                 !std::ranges::any_of(damaged.whole, [&](const std::string& id) {
                   const auto& s = *std::ranges::find(before, id, &store::Snippet::id);
                   return s.pack == entry.name && PackEntry{s.group, s.tags, s.text, s.title} == f.second;
                 });
        });
        if (gave) {
          EXPECT_NE(message.find(" from " + (packs() / entry.path).string()), std::string::npos) << message;
        }
      }

      store::Library now = library;
      now.push_back(prompt("added-s" + std::to_string(round), "Added " + std::to_string(round), "new", "Starter"));
      now.push_back(prompt("added-w" + std::to_string(round), "Added " + std::to_string(round), "new", "Work"));
      save_library(now);
      ASSERT_TRUE(sync_pack_files(app, now));
      for (const auto& [pack, entry] : from_files) {
        const auto after = readable_entries();
        EXPECT_NE(std::ranges::find(after, std::pair{pack, entry}), after.end()) << "lost from its file: " << entry.title;
      }
    }
  }
}

// The fields no pack file keeps (pin, uses, auto-enter, saved values) come back with
// a record read whole from a file cut short, and the prompt stays where it was.
TEST_F(LibraryRestore, AWholeRecordKeepsEveryField) {
  write_folder();
  const store::Library before = *store::load_library(app);
  write_bytes(data() / "snippets.json", cut_at_record(read_bytes(data() / "snippets.json"), before, 4).content.value());

  auto library = store::load_library(app);
  ASSERT_TRUE(library) << library.error();
  ASSERT_GE(library->size(), 4u);
  EXPECT_EQ(std::vector(library->begin(), library->begin() + 4), std::vector(before.begin(), before.begin() + 4));
  EXPECT_TRUE((*library)[0].pinned);
  EXPECT_EQ((*library)[0].uses, 7u);
  EXPECT_TRUE((*library)[1].auto_enter);
  EXPECT_EQ((*library)[1].config_values.at("name"), "Ada");
  EXPECT_EQ(*store::load_library(app), *library);  // saved as it came back
}

// A data folder whose pack files hold only the built-in prompts is a first start: the
// seed library, nothing written, no notice.
TEST_F(LibraryRestore, PackFilesOfTheBuiltInLibraryAloneAreAFirstStart) {
  ensure_pack_files_at_start(app);  // writes the built-in packs' files
  ASSERT_FALSE(entries(packs()).empty());
  EXPECT_EQ(*store::load_library(app), store::seed_library());
  EXPECT_FALSE(fs::exists(data() / "snippets.json"));
  EXPECT_TRUE(store::take_notices(app).empty());
}

// A copy that cannot be made (a file stands where the "deleted" folder goes) is told
// in the notice, and its pack file is never written this launch: not when its pack
// gets prompts, and not after a rename of the pack has moved the file.
TEST_F(LibraryRecovery, AFileWhoseCopyCannotBeKeptIsHeldAsItIs) {
  write_packs();
  const std::string cut = pack_file_of("Work", 3).substr(0, 40);
  write_bytes(packs() / "work.json", cut);
  write_bytes(packs() / "deleted", "a file where the folder would go");
  write_bytes(data() / "snippets.json", "[");

  ASSERT_TRUE(store::load_library(app));
  const std::string message = recovered_message();
  EXPECT_NE(message.find("Couldn't keep a copy of " + (packs() / "work.json").string() + " (" +
                         (packs() / "deleted").string() + ": "),
            std::string::npos)
      << message;
  EXPECT_NE(message.find(", so that pack file is not written this launch"), std::string::npos) << message;

  store::Library now = *store::load_library(app);
  now.push_back(prompt("n1", "Added", "new", "Work"));
  save_library(now);
  ASSERT_TRUE(sync_pack_files(app, now));
  EXPECT_EQ(read_bytes(packs() / "work.json"), cut);

  auto config = store::load_config(app);
  ASSERT_TRUE(config);
  rename_pack_records(config->packs, now, "Work", "Office");
  const auto moved = move_pack_file_for_rename(config->packs, packs(), "Work", "Office");
  ASSERT_TRUE(moved);
  ASSERT_TRUE(store::save_config(app, *config));
  now.push_back(prompt("n2", "Added too", "new", "Office"));
  save_library(now);
  ASSERT_TRUE(sync_pack_files(app, now));
  EXPECT_EQ(read_bytes(moved->to), cut);
}

}  // namespace
}  // namespace vellumo::packs
