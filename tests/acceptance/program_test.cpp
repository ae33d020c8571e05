// The whole program on a desktop: the real vellumo executable started from an empty
// data folder, next to the text client (a real X program with a text field that
// reports what it receives), seen and driven from outside with xdotool as a person
// would. Screenshots of the windows go to the build folder's acceptance-screenshots.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "desktop/x_inspect.hpp"
#include "json/reader.hpp"
#include "store/seed_library.hpp"
#include "store/snippet.hpp"
#include "support/xvfb_session.hpp"
#include "vellumo/identity.hpp"
#include "x11/x11_fixture.hpp"

extern char** environ;

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Generous: the suite runs on machines busy with other builds, and every wait ends as
// soon as its event is seen.
constexpr seconds kDeadline{90};

// One display per test process (CTest runs each test in a process of its own), set up
// before anything connects. The programs the tests start inherit a quiet session: no
// session bus or accessibility bus (nothing would start one for a private display
// but D-Bus autolaunch, whose daemons outlive the test) and GTK settings in memory.
XvfbSession& display() {
  static const bool quiet = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
  }();
  (void)quiet;
  // Ended with the test process, so Xvfb and openbox hold none of its pipes after it.
  static XvfbSession session(XvfbSession::Options{.screen = "1600x1200x24"});
  return session;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display().available()) GTEST_SKIP() << "no X server for the acceptance suite: " << display().why();
    x_ = std::make_unique<XInspector>();
    ASSERT_TRUE(x_->ok());
    char pattern[] = "/tmp/vellumo-acceptance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // The data folder's parent only: the program finds no folder of its own.
    for (const char* sub : {"data", "config", "runtime"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }

  void TearDown() override {
    for (pid_t pid : running_) stop(pid);
    std::error_code ec;
    if (!home_.empty() && !HasFailure()) fs::remove_all(home_, ec);
    if (HasFailure()) std::printf("the program's folders and output are kept in %s\n", home_.c_str());
  }

  fs::path data_folder() const { return home_ / "data" / vellumo::identity::kIdentifier; }

  // Starts the program with private data, configuration and runtime folders; its
  // output goes to a file, so nothing it leaves running holds the test's pipes.
  pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), VELLUMO_APP_PATH);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + (home_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home_ / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (home_ / ("out-" + std::to_string(launches_++) + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    running_.push_back(pid);
    return pid;
  }

  // The exit status of a process that ends by itself within the time, or -1.
  int wait_exit(pid_t pid) {
    int status = 0;
    if (!XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kDeadline)) return -1;
    std::erase(running_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void kill_now(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::erase(running_, pid);
  }

  static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    if (XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds(20))) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  static void screenshot(const std::string& name) {
    const fs::path folder = VELLUMO_SCREENSHOT_DIR;
    fs::create_directories(folder);
    EXPECT_EQ(XvfbSession::run({"import", "-window", "root", (folder / name).string()}), 0) << name;
  }

  // The program's window with this role, once it exists.
  Window wait_window(const std::string& role, pid_t pid) {
    Window w = 0;
    EXPECT_TRUE(XInspector::wait_for([&] { return (w = x_->find(role, pid)) != 0; }, kDeadline)) << role;
    return w;
  }

  bool shows_a_window(pid_t pid) {
    for (const char* role : {"popup", "main"}) {
      if (x_->viewable(x_->find(role, pid))) return true;
    }
    return false;
  }

  // Presses the hotkey until the popup shows. The program grabs the key at the end of
  // its set-up, so the first presses may go by unheard; until one is heard, no window
  // of the program may show.
  bool summon(pid_t pid, Window popup) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      EXPECT_FALSE(shows_a_window(pid)) << "a window showed before the hotkey was pressed";
      if (XvfbSession::run({"xdotool", "key", "ctrl+alt+v"}) != 0) return false;
      if (XInspector::wait_for([&] { return x_->viewable(popup); }, seconds(3))) return true;
    }
    return false;
  }

  // Opens the manager the way a second launch does; true once it is shown.
  Window open_manager(pid_t first) {
    EXPECT_EQ(wait_exit(start({})), 0);
    Window manager = 0;
    EXPECT_TRUE(XInspector::wait_for(
        [&] { return (manager = x_->find("main", first)) != 0 && x_->viewable(manager); }, kDeadline));
    return manager;
  }

  fs::path home_;
  int launches_ = 0;
  std::vector<pid_t> running_;
  std::unique_ptr<XInspector> x_;
};

// The pack files of the data folder, by the name each one holds, with the titles of
// their prompts.
std::map<std::string, std::set<std::string>> pack_files(const fs::path& folder) {
  std::map<std::string, std::set<std::string>> packs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json" || !entry.is_regular_file()) continue;
    auto value = json::parse(read_file(entry.path()));
    if (!value || !value->is_object()) {
      ADD_FAILURE() << entry.path() << " does not read: " << (value ? "not an object" : value.error());
      continue;
    }
    std::set<std::string> titles;
    if (const json::Value* prompts = value->find("prompts"); prompts && prompts->is_array()) {
      for (const json::Value& prompt : *prompts->if_array()) {
        if (const json::Value* title = prompt.find("title"); title && title->is_string()) titles.insert(*title->if_string());
      }
    }
    const json::Value* name = value->find("name");
    packs[name && name->is_string() ? *name->if_string() : entry.path().filename().string()] = std::move(titles);
  }
  return packs;
}

// A first start with "--hidden" shows nothing, puts the built-in packs into the data
// folder, and the hotkey brings the popup up at the pointer, over the program the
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

  // The built-in library: the program reads it while there is no snippets.json, and
  // each built-in pack has its file in the packs folder.
  std::map<std::string, std::set<std::string>> seed;
  for (const store::Snippet& s : store::seed_library()) seed[s.pack].insert(s.title);
  std::set<std::string> seed_names, file_names;
  for (const auto& [name, titles] : seed) seed_names.insert(name);
  EXPECT_TRUE(XInspector::wait_for(
      [&] {
        file_names.clear();
        for (const auto& [name, titles] : pack_files(data_folder() / "packs")) file_names.insert(name);
        return file_names == seed_names;
      },
      kDeadline));
  EXPECT_EQ(file_names, seed_names);
  if (fs::exists(data_folder() / "snippets.json")) {
    auto library = store::deserialize_snippet_list(read_file(data_folder() / "snippets.json"));
    ASSERT_TRUE(library) << library.error();
    std::map<std::string, std::set<std::string>> saved;
    for (const store::Snippet& s : *library) saved[s.pack].insert(s.title);
    EXPECT_EQ(saved, seed);
  }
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
  XInspector::wait_for([&] { return x_->drawn(manager); }, seconds(30));
  screenshot("manager.png");
}

// Puts text on the CLIPBOARD as another program does; xclip keeps serving it until
// someone else takes the selection (its output goes nowhere, so it holds no pipe of
// the test).
void clipboard_from_xclip(const std::string& text) {
  setenv("VELLUMO_TEST_CLIPBOARD", text.c_str(), 1);
  ASSERT_EQ(XvfbSession::run({"sh", "-c",
                              "printf %s \"$VELLUMO_TEST_CLIPBOARD\" | xclip -selection clipboard >/dev/null 2>&1"}),
            0);
}

// The paste road: the hotkey over the text client, a query typed into the popup and
// Enter put the prompt's text into the client. A prompt with {clipboard} carries what
// another program put on the clipboard, and carries it again after the program's own
// paste went through the clipboard.
TEST_F(Program, TypingAQueryAndEnterPastesThePromptIntoTheOtherProgram) {
  HelperProcess client({VELLUMO_TEXT_CLIENT});
  const auto id = client.wait_for("WINDOW ", kDeadline);
  ASSERT_TRUE(id);
  const Window target = std::stoul(*id);
  const auto [client_x, client_y] = x_->root_position(target);
  ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(client_x + 40), std::to_string(client_y + 30)}),
            0);
  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  const Window popup = wait_window("popup", app);
  ASSERT_NE(popup, 0u);

  // The page is ready for keys once Escape, which only the page handles, hides it.
  ASSERT_TRUE(summon(app, popup));
  bool hid = false;
  for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
       !hid && std::chrono::steady_clock::now() < deadline;) {
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Escape"}), 0);
    hid = XInspector::wait_for([&] { return !x_->viewable(popup); }, seconds(3));
  }
  ASSERT_TRUE(hid) << "Escape did not hide the popup";

  const std::string copied = "TypeError: x is undefined";
  struct Case {
    const char* query;
    bool copy_first;
    std::string pasted;
  };
  const Case cases[] = {
      {"one question", false, "Ask me your questions one at a time."},
      {"understand", true, "I didn't understand what you meant by this:\n\n" + copied},
      {"understand", false, "I didn't understand what you meant by this:\n\n" + copied},
  };
  std::string field;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(target)}), 0);
    ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == target; }, kDeadline));
    if (c.copy_first) clipboard_from_xclip(copied);
    ASSERT_TRUE(summon(app, popup));
    ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == popup; }, kDeadline));
    XInspector::wait_for([&] { return x_->drawn(popup); }, seconds(30));

    // Keys typed while the page is still starting may be lost: the query is typed
    // again over the first if no paste came.
    std::optional<std::string> pasted;
    for (int attempt = 0; attempt < 3 && !pasted; ++attempt) {
      if (!x_->viewable(popup)) break;
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+a"}), 0);
      ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", c.query}), 0);
      if (&c == &cases[0] && attempt == 0) screenshot("popup.png");
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
      pasted = client.wait_for("TEXT ", seconds(30));
    }
    ASSERT_TRUE(pasted) << "nothing arrived in the text client";
    const std::string now = from_hex(*pasted);
    ASSERT_TRUE(now.starts_with(field)) << now;
    EXPECT_EQ(now.substr(field.size()), c.pasted);
    field = now;
    EXPECT_TRUE(XInspector::wait_for([&] { return !x_->viewable(popup); }, kDeadline));
  }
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

    // The page takes keys once it has loaded: Ctrl+N is pressed until a new prompt is
    // saved. Its editor opens with the title field focused.
    const auto count = [&]() -> std::size_t {
      auto l = store::deserialize_snippet_list(read_file(library));
      return l ? l->size() : 0;
    };
    const std::size_t before = fs::exists(library) ? count() : store::seed_library().size();
    bool created = false;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline;
         !created && std::chrono::steady_clock::now() < deadline;) {
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "ctrl+n"}), 0);
      created = XInspector::wait_for([&] { return count() > before; }, seconds(3));
    }
    ASSERT_TRUE(created) << "Ctrl+N in the manager saved no new prompt";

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
    EXPECT_GE(count(), before + 1);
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
