// Quitting the whole program (app::run on the real desktop and GTK shell, the real
// manager page) while a file chooser of import_pack_file or export_pack_file is open:
// the page's quit_now ends the main loop, run answers the waiting command as
// cancelled, joins its threads and returns at once, and a later launch starts as the
// first instance.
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
#include "context/embedded_assets.hpp"
#include "desktop/shell_fixture.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "support/private_launch.hpp"

namespace vellumo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;

bool chooser_shown() {
  bool shown = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) shown = true;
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
};
void PrintTo(const Call& call, std::ostream* out) { *out << call.command; }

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
    quit_at.store(steady_clock::now());
    in_manager_page("window.__VELLUMO_IPC__.invoke('quit_now')");
    for (auto deadline = steady_clock::now() + seconds(20); steady_clock::now() < deadline && !returned.load();)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!returned.load()) {
      // run waits for a chooser nobody can answer any more: nothing ends it.
      std::fprintf(stderr, "run was still running 20 s after quit_now with the %s chooser open\n",
                   call.command.c_str());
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
  EXPECT_LT(ended - quit_at.load(), seconds(2));
  const std::string thread = call.command.substr(0, 15);
  for (const std::string& name : thread_names()) EXPECT_NE(name, thread) << "the command's thread is still there";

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
                                           Call{"export_pack_file", "{name: 'Work', text: '[]'}"}),
                         [](const auto& info) { return info.param.command.substr(0, 6); });

}  // namespace
}  // namespace vellumo::testing
