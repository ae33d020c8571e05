#pragma once
// What the acceptance tests share: the private display, the `Program` fixture (the
// real vellumo executable started from empty data, configuration and runtime folders,
// its windows found and driven from outside with xdotool), the text client as the
// other program, and the few readings of the data folder the tests compare against.
// Every wait ends on something observable within `kDeadline`; nothing sleeps for a
// fixed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>

#include "acceptance/primary_selection.hpp"
#include "desktop/x_inspect.hpp"
#include "json/reader.hpp"
#include "store/seed_library.hpp"
#include "store/snippet.hpp"
#include "support/private_launch.hpp"
#include "support/processes.hpp"
#include "support/xvfb_session.hpp"
#include "vellumo/identity.hpp"
#include "x11/x11_fixture.hpp"

extern char** environ;

namespace vellumo::testing {

namespace acceptance_fs = std::filesystem;

// Generous: the suite runs on machines busy with other builds, and every wait ends as
// soon as its event is seen.
inline constexpr std::chrono::seconds kDeadline{90};

// One display per test process (CTest runs each test in a process of its own), set up
// before anything connects. The programs the tests start inherit a quiet session: no
// session bus or accessibility bus (nothing would start one for a private display
// but D-Bus autolaunch, whose daemons outlive the test) and GTK settings in memory.
// A test that needs a session bus starts its own (OwnBus) before the program.
inline XvfbSession& display() {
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

inline std::string read_file(const acceptance_fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The text client (a real X program with a text field): its window, and what it
// reports (TEXT <hex> after each paste, ENTER on Return).
class TextClient {
 public:
  // With `events`, it also reports every key event with its modifier state (EVENT).
  explicit TextClient(bool events = false)
      : TextClient(events ? std::vector<std::string>{"--events"} : std::vector<std::string>{}) {}
  // With the client's options (text_client.cpp).
  explicit TextClient(std::vector<std::string> options) : process_(with_program(std::move(options))) {
    if (auto id = process_.wait_for("WINDOW ", kDeadline)) window_ = std::stoul(*id);
  }
  Window window() const { return window_; }
  HelperProcess& output() { return process_; }

  // Brings the client to the front; true once the window manager says it is.
  bool activate(XInspector& x) {
    return XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(window_)}) == 0 &&
           XInspector::wait_for([&] { return x.active_window() == window_; }, kDeadline);
  }

  // Reads and drops what the client said so far, up to its reports of every event X
  // sent it before now: the test changes a property of the client's window, and X
  // sends that change behind them. A client the machine's load holds back still
  // reports them late, after the keys the test types next.
  bool forget_said(XInspector& x) {
    Display* d = x.display();
    const unsigned char one = 1;
    XChangeProperty(d, window_, XInternAtom(d, "VELLUMO_TEXT_CLIENT_SYNC", False), XA_CARDINAL, 8, PropModeReplace,
                    &one, 1);
    XFlush(d);
    return process_.wait_for("SYNC", kDeadline).has_value();
  }

  // The field's whole content after the next paste, or nullopt when none came in time.
  std::optional<std::string> next_paste(std::chrono::milliseconds within) {
    auto hex = process_.wait_for("TEXT ", within);
    if (!hex) return std::nullopt;
    return from_hex(*hex);
  }

 private:
  static std::vector<std::string> with_program(std::vector<std::string> options) {
    options.insert(options.begin(), VELLUMO_TEXT_CLIENT);
    return options;
  }

  HelperProcess process_;
  Window window_ = 0;
};

// Puts text on the CLIPBOARD as another program does; xclip keeps serving it until
// someone else takes the selection (its output goes nowhere, so it holds no pipe of
// the test).
inline void clipboard_from_xclip(const std::string& text) {
  setenv("VELLUMO_TEST_CLIPBOARD", text.c_str(), 1);
  ASSERT_EQ(XvfbSession::run({"sh", "-c",
                              "printf %s \"$VELLUMO_TEST_CLIPBOARD\" | xclip -selection clipboard >/dev/null 2>&1"}),
            0);
}

class Program : public ::testing::Test {
 protected:
  using Path = acceptance_fs::path;

  void SetUp() override {
    if (!display().available()) GTEST_SKIP() << "no X server for the acceptance suite: " << display().why();
    x_ = std::make_unique<XInspector>();
    ASSERT_TRUE(x_->ok());
    char pattern[] = "/tmp/vellumo-acceptance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // The data folder's parent only: the program finds no folder of its own.
    for (const char* sub : {"data", "config", "runtime"}) acceptance_fs::create_directories(home_ / sub);
    acceptance_fs::permissions(home_ / "runtime", acceptance_fs::perms::owner_all,
                               acceptance_fs::perm_options::replace);
  }

  void TearDown() override {
    for (auto& end : at_teardown_) end();
    for (pid_t pid : running_) stop(pid);
    // Once the programs have ended: closed before, a terminal hangs up their session.
    for (int terminal : terminals_) close(terminal);
    std::error_code ec;
    if (!home_.empty() && !HasFailure()) acceptance_fs::remove_all(home_, ec);
    if (HasFailure()) std::printf("the program's folders and output are kept in %s\n", home_.c_str());
  }

  Path data_folder() const { return home_ / "data" / vellumo::identity::kIdentifier; }

  // Starts `program` (the vellumo executable unless given) with private data,
  // configuration and runtime folders; its output goes to a file, so nothing it
  // leaves running holds the test's pipes.
  pid_t start(std::vector<std::string> args, const std::string& program = VELLUMO_APP_PATH) {
    const pid_t pid = launch_with_private_folders(program, std::move(args), home_,
                                                  home_ / ("out-" + std::to_string(launches_++) + ".log"));
    if (pid < 0) return -1;
    running_.push_back(pid);
    return pid;
  }

  // As `start`, in the foreground of a pseudo-terminal of its own, as a shell runs a
  // command (see launch_in_terminal); `terminal` is the terminal's other end, which the
  // test types into. The program's id; at the end it is continued and ended, and its
  // shell with it.
  pid_t start_in_terminal(std::vector<std::string> args, int& terminal) {
    pid_t program = -1;
    const pid_t shell = launch_in_terminal(VELLUMO_APP_PATH, std::move(args), home_,
                                           home_ / ("out-" + std::to_string(launches_++) + ".log"), terminal, program);
    if (shell < 0) return -1;
    running_.push_back(shell);
    terminals_.push_back(terminal);
    at_teardown_.push_back([program] {
      kill(-program, SIGCONT);
      kill(program, SIGTERM);
    });
    return program;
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
    if (XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20))) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  static void screenshot(const std::string& name) {
    const Path folder = VELLUMO_SCREENSHOT_DIR;
    acceptance_fs::create_directories(folder);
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
  // its set-up, so the first presses may go by unheard; before the first, no window of
  // the program may show (unless `others_may_show`: the manager is open). A press heard
  // may show the popup only after the next one was due (a machine busy with builds took
  // over 3 s), so a popup that shows meanwhile ends the presses.
  bool summon(pid_t pid, Window popup, bool others_may_show = false) {
    if (!others_may_show) {
      EXPECT_FALSE(shows_a_window(pid)) << "a window showed before the hotkey was pressed";
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      if (x_->viewable(popup)) return true;
      if (XvfbSession::run({"xdotool", "key", "ctrl+alt+v"}) != 0) return false;
      if (XInspector::wait_for([&] { return x_->viewable(popup); }, std::chrono::seconds(3))) return true;
    }
    return false;
  }

  // Summons the popup until its page takes keys: Escape, which only the page handles,
  // hides it. The popup is hidden again afterwards.
  bool popup_takes_keys(pid_t pid, Window popup) {
    if (!summon(pid, popup)) return false;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline; std::chrono::steady_clock::now() < deadline;) {
      if (XvfbSession::run({"xdotool", "key", "Escape"}) != 0) return false;
      if (XInspector::wait_for([&] { return !x_->viewable(popup); }, std::chrono::seconds(3))) return true;
    }
    return false;
  }

  // Starts the program hidden beside the client and waits until its popup page takes
  // keys; the popup window, or 0.
  Window start_hidden_until_ready(TextClient& client, pid_t& app) {
    const auto [client_x, client_y] = x_->root_position(client.window());
    EXPECT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(client_x + 40), std::to_string(client_y + 30)}),
              0);
    app = start({"--hidden"});
    if (app <= 0) return 0;
    const Window popup = wait_window("popup", app);
    if (popup == 0 || !popup_takes_keys(app, popup)) return 0;
    return popup;
  }

  // Over the client in front, summons the popup and waits until it has the focus and
  // is painted.
  bool summon_over(TextClient& client, pid_t app, Window popup, bool others_may_show = false) {
    if (!client.activate(*x_)) return false;
    if (!summon(app, popup, others_may_show)) return false;
    if (!XInspector::wait_for([&] { return x_->active_window() == popup; }, kDeadline)) return false;
    XInspector::wait_for([&] { return x_->drawn(popup); }, std::chrono::seconds(30));
    return true;
  }

  // In the summoned popup: types `query` and presses Enter, then types `keys_after`
  // (a fill-in value and its Enter, say); the client's field after the paste. Keys
  // typed while the page is still starting may be lost, so the query is typed again
  // over the first when no paste came.
  std::optional<std::string> pick(TextClient& client, Window popup, const std::string& query,
                                  const std::vector<std::string>& keys_after = {}) {
    std::optional<std::string> pasted;
    for (int attempt = 0; attempt < 3 && !pasted; ++attempt) {
      if (!x_->viewable(popup) || x_->active_window() != popup) break;
      if (attempt > 0 && !keys_after.empty()) XvfbSession::run({"xdotool", "key", "Escape"});
      if (XvfbSession::run({"xdotool", "key", "ctrl+a"}) != 0) break;
      if (XvfbSession::run({"xdotool", "type", "--delay", "30", query}) != 0) break;
      if (XvfbSession::run({"xdotool", "key", "Return"}) != 0) break;
      for (const std::string& k : keys_after) {
        const bool key = k.starts_with("key:");
        if (XvfbSession::run(key ? std::vector<std::string>{"xdotool", "key", k.substr(4)}
                                 : std::vector<std::string>{"xdotool", "type", "--delay", "30", k}) != 0)
          return std::nullopt;
      }
      pasted = client.next_paste(std::chrono::seconds(30));
    }
    return pasted;
  }

  // Opens the manager the way a second launch does; the window once it is shown.
  Window open_manager(pid_t first) {
    EXPECT_EQ(wait_exit(start({})), 0);
    Window manager = 0;
    EXPECT_TRUE(XInspector::wait_for(
        [&] { return (manager = x_->find("main", first)) != 0 && x_->viewable(manager); }, kDeadline));
    return manager;
  }

  // The library in snippets.json; nullopt while the file is missing or does not read.
  std::optional<store::Library> library_on_disk() const {
    auto library = store::deserialize_snippet_list(read_file(data_folder() / "snippets.json"));
    if (!library) return std::nullopt;
    return std::move(*library);
  }

  // Writes `library` as snippets.json for the program to start with, and settings
  // beside it: a library without them is an older version's, which kept another hotkey.
  void write_library(const store::Library& library) const {
    acceptance_fs::create_directories(data_folder());
    std::ofstream(data_folder() / "snippets.json", std::ios::binary) << store::serialize_snippet_list(library);
    std::ofstream(data_folder() / "config.json", std::ios::binary) << R"({"hotkey": "ctrl+alt+v"})";
  }

  // The built-in prompts and one more marked auto-enter, for the program to start with.
  void write_library_with_auto_enter(const std::string& id, const std::string& title, const std::string& text) const {
    store::Library library = store::seed_library();
    store::Snippet prompt;
    prompt.id = id;
    prompt.title = title;
    prompt.text = text;
    prompt.auto_enter = true;
    library.push_back(std::move(prompt));
    write_library(library);
  }

  // The number of prompts the program holds: the seed library until the first save.
  std::size_t prompt_count() const {
    if (!acceptance_fs::exists(data_folder() / "snippets.json")) return store::seed_library().size();
    auto library = library_on_disk();
    return library ? library->size() : 0;
  }

  // Presses Ctrl+N in the manager in front until a new prompt is saved (the page takes
  // keys once it has loaded); its editor opens with the title field focused.
  // Ends once the new prompt's editor has its title selected, which the page claims as
  // the PRIMARY selection: the new prompt is saved before its editor takes the focus,
  // and keys typed in between would land elsewhere.
  bool new_prompt_in_manager() {
    const std::size_t before = prompt_count();
    PrimarySelection primary;
    for (auto deadline = std::chrono::steady_clock::now() + kDeadline; std::chrono::steady_clock::now() < deadline;) {
      if (XvfbSession::run({"xdotool", "key", "ctrl+n"}) != 0) return false;
      if (XInspector::wait_for([&] { return prompt_count() > before; }, std::chrono::seconds(3))) {
        return primary.wait_for("New prompt", kDeadline);
      }
    }
    return false;
  }

  // Ends a process the test did not start itself (one the program started) when
  // the test ends, however it ends.
  void end_at_teardown(std::function<pid_t()> find) {
    at_teardown_.push_back([find = std::move(find)] {
      const pid_t pid = find();
      if (pid <= 0 || !running(pid)) return;
      kill(pid, SIGTERM);
      if (!XInspector::wait_for([&] { return !running(pid); }, std::chrono::seconds(20))) kill(pid, SIGKILL);
    });
  }

  Path home_;
  int launches_ = 0;
  std::vector<pid_t> running_;
  std::vector<int> terminals_;
  std::vector<std::function<void()>> at_teardown_;
  std::unique_ptr<XInspector> x_;
};

// The pack files of the data folder, by the name each one holds, with the titles of
// their prompts.
inline std::map<std::string, std::set<std::string>> pack_files(const acceptance_fs::path& folder) {
  std::map<std::string, std::set<std::string>> packs;
  std::error_code ec;
  for (const auto& entry : acceptance_fs::directory_iterator(folder, ec)) {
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

}  // namespace vellumo::testing
