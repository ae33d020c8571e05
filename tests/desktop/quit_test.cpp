// Quitting the whole program (app::run on the real desktop and GTK shell, the real
// manager page) while a file chooser of import_pack_file or export_pack_file is open:
// the page's quit_now ends the main loop, run answers the waiting command as
// cancelled, joins its threads and returns at once, and a later launch starts as the
// first instance. The same with the export chooser asking whether to replace a file
// (a question that runs a loop of its own) and the tray's Quit: the question is
// cancelled, the file is left as it was.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/run.hpp"
#include "app/second_instance.hpp"
#include "context/embedded_assets.hpp"
#include "desktop/shell_fixture.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "shell/gtk/owners.hpp"
#include "support/private_launch.hpp"

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

bool chooser_shown() { return shown_chooser() != nullptr; }

// The chooser's "Replace the file?" question, on screen.
bool question_shown() {
  bool shown = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(t->data));
    if (GTK_IS_DIALOG(t->data) && parent && GTK_IS_FILE_CHOOSER_DIALOG(parent) &&
        gtk_widget_get_visible(GTK_WIDGET(t->data)))
      shown = true;
  }
  g_list_free(toplevels);
  return shown;
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

struct Call {
  std::string command;  // also the name of the thread it runs on, cut to 15 bytes
  std::string args;     // the arguments as the page writes them
  // Saving over a file that exists, so the chooser asks whether to replace it, and
  // quitting from the tray while it asks.
  bool replace = false;
};
void PrintTo(const Call& call, std::ostream* out) { *out << call.command << (call.replace ? " replace" : ""); }

class QuitWithADialogOpen : public ::testing::TestWithParam<Call> {
 protected:
  void SetUp() override {
    if (!test_display().available()) GTEST_SKIP() << test_display().why();
    char pattern[] = "/tmp/vellumo-quit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    for (const char* sub : {"data", "config", "runtime"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The program's folders, as a later launch gets them too.
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }

  // Runs `fn` on the main loop and waits for its result.
  template <class F>
  auto on_main(F fn) -> decltype(fn()) {
    auto done = std::make_shared<std::promise<decltype(fn())>>();
    auto result = done->get_future();
    shell_.load()->post([fn, done] { done->set_value(fn()); });
    if (result.wait_for(seconds(60)) != std::future_status::ready) return {};
    try {
      return result.get();
    } catch (const std::future_error&) {
      return {};  // the loop ended before it ran
    }
  }
  bool wait_on_main(const std::function<bool()>& condition) {
    for (auto deadline = steady_clock::now() + seconds(90); steady_clock::now() < deadline;) {
      if (on_main(condition)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Runs the script in the manager's page, in the page's own world.
  void in_manager_page(const std::string& script) {
    on_main([script] {
      WebKitWebView* view = window_web_view("main");
      if (view) webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      return view != nullptr;
    });
  }

  fs::path home_;
  std::atomic<shell::Shell*> shell_{nullptr};
};

TEST_P(QuitWithADialogOpen, RunReturnsAtOnceAndALaterLaunchStarts) {
  const Call& call = GetParam();
  if (call.replace) std::ofstream(home_ / "work.json") << "kept";
  std::unique_ptr<shell::Shell> window_shell;
  auto desktop = platform::x11::make_desktop({});
  ASSERT_TRUE(desktop) << desktop.error();

  std::atomic<bool> returned{false};
  std::atomic<steady_clock::time_point> quit_at{};
  std::string driven;  // what the driver could not do, if anything
  std::thread driver([&] {
    while (!shell_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!wait_on_main([] {
          // Loaded from the program's scheme: a new view is not loading yet either.
          WebKitWebView* view = window_web_view("main");
          const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
          return uri && std::string_view(uri).starts_with("vellumo:") && !webkit_web_view_is_loading(view);
        })) {
      driven = "the manager page never loaded";
    } else {
      in_manager_page("window.__VELLUMO_IPC__.invoke('" + call.command + "', " + call.args + ")");
      if (!wait_on_main([] { return chooser_shown(); })) driven = "the file chooser never showed";
    }
    if (driven.empty() && call.replace) {
      // Save in the folder of the file that exists; the chooser looks it up and asks.
      const fs::path existing = home_ / "work.json";
      on_main([&] { return gtk_file_chooser_set_current_folder(shown_chooser(), home_.c_str()) != FALSE; });
      if (!wait_on_main([&] {
            shell::gtk::GCharPtr selected(gtk_file_chooser_get_filename(shown_chooser()));
            return selected && existing == selected.get();
          })) {
        driven = "the chooser never showed the existing file's name";
      } else {
        // Pressed from a source of its own, as a click comes: the question's loop then
        // runs inside that, not inside the queue of posted work.
        on_main([] {
          g_idle_add(
              [](gpointer) -> gboolean {
                if (GtkFileChooser* chooser = shown_chooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
                return G_SOURCE_REMOVE;
              },
              nullptr);
          return true;
        });
        if (!wait_on_main([] { return question_shown(); })) driven = "the chooser never asked to replace the file";
      }
    }
    quit_at.store(steady_clock::now());
    if (call.replace) {
      on_main([] { return choose_menu_item("Quit"); });
    } else {
      in_manager_page("window.__VELLUMO_IPC__.invoke('quit_now')");
    }
    for (auto deadline = steady_clock::now() + seconds(20); steady_clock::now() < deadline && !returned.load();)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!returned.load()) {
      // run waits for a chooser nobody can answer any more: nothing ends it.
      std::fprintf(stderr, "run was still running 20 s after the quit with the %s chooser open%s\n",
                   call.command.c_str(), call.replace ? ", asking to replace a file" : "");
      std::fflush(stderr);
      std::_Exit(1);
    }
  });

  const int code = app::run(**desktop, context::embedded_assets(), {"vellumo"}, home_,
                            [&](const context::AppContext& ctx, const fs::path& data_dir)
                                -> std::expected<shell::Shell*, std::string> {
                              auto made = shell::gtk::make_shell(shell::gtk::shell_options(ctx, data_dir));
                              if (!made) return std::unexpected(made.error());
                              window_shell = std::move(*made);
                              shell_.store(window_shell.get());
                              return window_shell.get();
                            });
  const auto ended = steady_clock::now();
  returned.store(true);
  driver.join();
  ASSERT_EQ(driven, "");
  EXPECT_EQ(code, 0);
  // A chooser left waiting kept run going until the 20 s guard above. Ended by the quit,
  // run winds down in well under what `vellumo --quit` waits for it (kQuitWait) in the
  // program as shipped; this sanitizer build took 2 to 6 s on a machine loaded with
  // builds, so the bound here is the quit's wait twice over, still far from the guard.
  EXPECT_LT(ended - quit_at.load(), 2 * app::kQuitWait);
  const std::string thread = call.command.substr(0, 15);
  for (const std::string& name : thread_names()) EXPECT_NE(name, thread) << "the command's thread is still there";
  if (call.replace) {
    std::string kept;
    std::getline(std::ifstream(home_ / "work.json"), kept);
    EXPECT_EQ(kept, "kept") << "the question was taken for a yes";
  }

  // The claim goes with the desktop, as with the process: a later launch is the first
  // instance, with windows of its own.
  window_shell.reset();
  desktop->reset();
  const pid_t later = launch_with_private_folders(VELLUMO_APP_PATH, {"--hidden"}, home_, home_ / "later.log");
  ASSERT_GT(later, 0);
  XInspector x;
  EXPECT_TRUE(XInspector::wait_for([&] { return x.find("popup", later) != 0; }, seconds(90)))
      << "the later launch showed no window of its own";
  kill(later, SIGKILL);
  int status = 0;
  waitpid(later, &status, 0);
}

INSTANTIATE_TEST_SUITE_P(Choosers, QuitWithADialogOpen,
                         ::testing::Values(Call{"import_pack_file", "{}"},
                                           Call{"export_pack_file", "{name: 'Work', text: '[]'}"},
                                           Call{"export_pack_file", "{name: 'Work', text: '[]'}", true}),
                         [](const auto& info) {
                           return info.param.command.substr(0, 6) + (info.param.replace ? "_replace" : "");
                         });

}  // namespace
}  // namespace vellumo::testing
