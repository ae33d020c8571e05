// The whole program on a desktop: the real vellumo executable started from an empty
// data folder, next to the text client (a real X program with a text field that
// reports what it receives), seen and driven from outside with xdotool as a person
// would: the first start, a second launch, a kill during edits. Screenshots of the
// windows go to the build folder's acceptance-screenshots.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "acceptance/program.hpp"
#include "shell/gtk/page_memory.hpp"

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A first start with "--hidden" shows nothing, registers the built-in packs and gives
// each its file, and the hotkey brings the popup up at the pointer, over the program the
// user was typing in, with the focus.
TEST_F(Program, FirstHiddenStartThenTheHotkeySummonsThePopupOverAnotherProgram) {
  HelperProcess client({VELLUMO_TEXT_CLIENT});
  const auto id = client.wait_for("WINDOW ", kDeadline);
  ASSERT_TRUE(id);
  const Window target = std::stoul(*id);
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(target)}), 0);
  ASSERT_TRUE(client.wait_for("FOCUS", kDeadline));
  const auto [client_x, client_y] = x_->root_position(target);
  const int pointer_x = client_x + 40, pointer_y = client_y + 30;
  ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(pointer_x), std::to_string(pointer_y)}), 0);

  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_window("popup", app);
  ASSERT_NE(popup, 0u);
  ASSERT_TRUE(summon(app, popup));
  EXPECT_EQ(x_->find("main", app), 0u);

  EXPECT_EQ(x_->root_position(popup), (std::pair{pointer_x, pointer_y}));
  EXPECT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup; }, kDeadline));

  // What a first start writes: a registry entry and a file for each built-in pack,
  // the file holding the pack's name and its prompts. The built-in prompts
  // themselves are built by the program while there is no snippets.json (the popup
  // pastes them); the first save of the library writes that file.
  std::set<std::string> seed_names;
  std::map<std::string, std::set<std::string>> seed_titles;
  for (const store::Snippet& s : store::seed_library()) {
    seed_names.insert(s.pack);
    seed_titles[s.pack].insert(s.title);
  }
  std::map<std::string, std::set<std::string>> files;
  EXPECT_TRUE(XInspector::wait_for(
      [&] {
        files = pack_files(data_folder() / "packs");
        return files == seed_titles;
      },
      kDeadline));
  for (const std::string& name : seed_names) {
    ASSERT_TRUE(files.contains(name)) << name;
    EXPECT_EQ(files[name], seed_titles[name]) << name;
  }
  auto config = json::parse(read_file(data_folder() / "config.json"));
  ASSERT_TRUE(config && config->is_object());
  const json::Value* registry = config->find("packs");
  ASSERT_TRUE(registry && registry->is_array());
  std::set<std::string> registered;
  for (const json::Value& entry : *registry->if_array()) {
    const json::Value* name = entry.find("name");
    const json::Value* path = entry.find("path");
    ASSERT_TRUE(name && name->is_string() && path && path->is_string());
    registered.insert(*name->if_string());
    EXPECT_TRUE(fs::exists(data_folder() / "packs" / *path->if_string())) << *path->if_string();
  }
  EXPECT_EQ(registered, seed_names);
  EXPECT_FALSE(fs::exists(data_folder() / "snippets.json"));
}

// A second launch hands over to the running program, which shows the manager, and
// ends; a second launch with "--hidden" changes nothing visible.
TEST_F(Program, ASecondLaunchShowsTheManager) {
  const pid_t first = start({"--hidden"});
  ASSERT_GT(first, 0);
  const Window popup = wait_window("popup", first);
  ASSERT_NE(popup, 0u);

  EXPECT_EQ(wait_exit(start({"--hidden"})), 0);
  EXPECT_FALSE(shows_a_window(first));

  const Window manager = open_manager(first);
  ASSERT_NE(manager, 0u);
  EXPECT_TRUE(x_->decorated(manager));
  EXPECT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  // The picture once the page has drawn the library, not its first frame.
  settled_look(x_->display(), manager);
  screenshot("manager.png");
}

// A process's footprint as WebKit's memory budget counts it: the private dirty pages
// of its anonymous mappings (no file, or the heap, or a stack), in MB.
double engine_footprint_mb(pid_t pid) {
  std::istringstream smaps(read_file("/proc/" + std::to_string(pid) + "/smaps"));
  long kb = 0;
  bool anonymous = false;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode >> path;
      anonymous = path.empty() || path == "[heap]" || path.starts_with("[stack");
    } else if (anonymous && line.starts_with("Private_Dirty:")) {
      kb += std::stol(line.substr(14));
    }
  }
  return static_cast<double>(kb) / 1024.0;
}

// With both pages loaded and nothing happening, the web process holds less than the
// line past which WebKit gives memory back: past it, WebKit throws its caches away and
// collects garbage at every look while the program sits idle in the tray, and a long
// prompt being typed into is laid out anew after each.
TEST_F(Program, BothPagesAtRestHoldLessThanTheLineWhereTheEngineGivesMemoryBack) {
  TextClient client;
  pid_t app = 0;
  ASSERT_NE(start_hidden_until_ready(client, app), 0u);
  const Window manager = open_manager(app);
  ASSERT_NE(manager, 0u);
  settled_look(x_->display(), manager);
  const auto web = child_processes(app, "WebKitWebProces");
  ASSERT_FALSE(web.empty()) << "no web process under the program";
  for (const pid_t pid : web)
    EXPECT_LT(engine_footprint_mb(pid), shell::gtk::page_memory::kReleaseLineMb) << "web process " << pid;
}

// The longest title in snippets.json that begins `typed` (two characters at least),
// or nullopt while the file does not read.
std::optional<std::string> typed_title(const fs::path& path, const std::string& typed) {
  auto library = store::deserialize_snippet_list(read_file(path));
  if (!library) return std::nullopt;
  std::string longest;
  for (const store::Snippet& s : *library) {
    if (s.title.size() >= 2 && typed.starts_with(s.title) && s.title.size() > longest.size()) longest = s.title;
  }
  return longest;
}

// Killing the program while the manager saves (a new prompt, then its title typed
// key by key, each change saved to the library and its pack file) leaves snippets.json
// and every pack file readable, each holding a whole version: the title on disk is
// what was typed up to some key, and never shorter than the last version seen before
// the kill. The next start goes on from there.
TEST_F(Program, KilledDuringABurstOfEditsLeavesEveryFileReadable) {
  const fs::path library = data_folder() / "snippets.json";
  for (const char* typed : {"A burst of edits in the title field, typed one key at a time",
                            "B burst of edits in the title field, typed one key at a time",
                            "C burst of edits in the title field, typed one key at a time"}) {
    SCOPED_TRACE(typed);
    const pid_t app = start({"--hidden"});
    ASSERT_GT(app, 0);
    ASSERT_NE(wait_window("popup", app), 0u);
    const Window manager = open_manager(app);
    ASSERT_NE(manager, 0u);
    ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));

    const std::size_t before = prompt_count();
    ASSERT_TRUE(new_prompt_in_manager()) << "Ctrl+N in the manager saved no new prompt, or its editor never selected its title";

    // The burst, and the kill as soon as a typed title is on disk.
    const pid_t burst = XvfbSession::spawn({"xdotool", "type", "--delay", "40", typed}, nullptr);
    ASSERT_GT(burst, 0);
    std::string seen;
    const bool under_way = XInspector::wait_for(
        [&] {
          auto t = typed_title(library, typed);
          if (t) seen = *t;
          return !seen.empty();
        },
        kDeadline);
    kill_now(app);
    kill(burst, SIGKILL);
    int status = 0;
    waitpid(burst, &status, 0);
    ASSERT_TRUE(under_way) << "the typed title was never saved";

    const auto after = typed_title(library, typed);
    ASSERT_TRUE(after) << "snippets.json does not read after the kill";
    EXPECT_GE(after->size(), seen.size()) << *after;
    EXPECT_GE(prompt_count(), before + 1);
    // Every pack file reads (pack_files reports one that does not); the one holding
    // the prompt holds a title typed up to some key.
    for (const auto& [name, titles] : pack_files(data_folder() / "packs")) {
      for (const std::string& title : titles) {
        if (title.size() >= 2 && title[0] == typed[0] && title[1] == ' ') {
          EXPECT_TRUE(std::string_view(typed).starts_with(title)) << title;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellumo::testing
