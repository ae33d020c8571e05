#pragma once
// The real GTK shell inside the test process, on a private Xvfb display with openbox
// (one per test process; CTest runs every test in a process of its own). A test runs
// its body on the shell's main loop, inside the set-up, and waits for the pages with
// pump_until. The command handler answers the probe pages (tests/desktop/probe):
//   get_config         {"hotkey":"ctrl+alt+v"}
//   refuse_structured  rejected with {"kind":"stale","revision":3}
//   drop_reply         handled, never answered
//   slow_command       answered "late" from another thread 100 ms later
//   written_command    answered with written_ as written JSON text
//   probe_report       records {label, what, value}
//   hide_self          hides the window that asks
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "context/app_context.hpp"
#include "desktop/probe_assets.hpp"
#include "desktop/x_inspect.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/xvfb_session.hpp"

namespace vellumo::testing {

// Large enough for the manager's 1000 x 800 page with its frame.
inline constexpr int kScreenWidth = 1600;
inline constexpr int kScreenHeight = 1200;

// The web view among a widget's descendants, or null.
inline WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  WebKitWebView* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The web view of this process's window whose role is `label`, or null.
inline WebKitWebView* window_web_view(std::string_view label) {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) {
    const char* role = gtk_window_get_role(GTK_WINDOW(w->data));
    if (role && label == role) found = find_web_view(GTK_WIDGET(w->data));
  }
  g_list_free(windows);
  return found;
}

// Visits `widget` and every widget inside it.
template <class Visit>
void each_widget(GtkWidget* widget, const Visit& visit) {
  visit(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) each_widget(GTK_WIDGET(c->data), visit);
    g_list_free(children);
  }
}

// Visits every widget of this process's windows (menus live in popup windows of
// their own).
template <class Visit>
void each_toplevel_widget(const Visit& visit) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) each_widget(GTK_WIDGET(t->data), visit);
  g_list_free(toplevels);
}

// Chooses the menu item with this label (the tray's, say) as a user would.
inline bool choose_menu_item(std::string_view label) {
  GtkWidget* found = nullptr;
  each_toplevel_widget([&](GtkWidget* w) {
    if (!found && GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) == label) found = w;
  });
  if (found) gtk_menu_item_activate(GTK_MENU_ITEM(found));
  return found != nullptr;
}

// The file chooser on screen, or null.
inline GtkFileChooser* shown_chooser() {
  GtkFileChooser* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
      found = GTK_FILE_CHOOSER(t->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// A private runtime folder for the test process (the tray writes its icon there),
// removed when the process ends.
struct TestRuntimeFolder {
  TestRuntimeFolder() {
    char pattern[] = "/tmp/vellumo-desktop-run-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~TestRuntimeFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Set before GTK starts, and inherited by the programs a test starts:
// - no session bus and no accessibility bus: nothing would start one for a private
//   display but D-Bus autolaunch, whose daemons outlive the test;
// - GTK's settings (the file chooser saves its own) in memory, not in dconf, whose
//   worker cannot reach a bus here and takes the process down at exit;
// - a runtime folder of the test's own.
inline void quiet_desktop_environment() {
  static TestRuntimeFolder runtime;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  if (!runtime.path.empty()) setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
}

inline XvfbSession& test_display() {
  static const bool quiet = (quiet_desktop_environment(), true);
  (void)quiet;
  static XvfbSession session(
      XvfbSession::Options{.screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"});
  return session;
}

// Runs the shell's loop until `condition` holds. The default deadline is generous: a
// page under a sanitizer on a loaded machine takes its time, and a wait that is met
// ends at once.
inline bool pump_until(shell::Shell& shell, const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    shell.pump_events(std::chrono::milliseconds(20));
  }
  return true;
}

// What the expression `script` gives in the view's page, as text (a string as it is,
// anything else through JSON); null when it threw or the page never answered.
inline std::optional<std::string> evaluate(shell::Shell& shell, WebKitWebView* view, const std::string& script) {
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  const std::string wrapped =
      "(() => { const v = (" + script + "); return typeof v === 'string' ? v : JSON.stringify(v); })()";
  webkit_web_view_evaluate_javascript(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        if (value) {
          gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
          if (text) out->text = text;
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  if (!pump_until(shell, [&] { return result.done; })) return std::nullopt;
  return result.text;
}

// The centre of the element the selector finds, in root-window coordinates.
inline std::optional<std::pair<int, int>> centre_on_screen(shell::Shell& shell, WebKitWebView* view,
                                                           const std::string& selector) {
  const auto text = evaluate(shell, view,
                             "(() => { const r = document.querySelector(" +
                                 json::write(json::Value(selector), json::Style::compact) +
                                 ")?.getBoundingClientRect(); if (!r) return '';"
                                 " return `${Math.round(r.x + r.width / 2)},${Math.round(r.y + r.height / 2)}`; })()");
  if (!text || text->empty()) return std::nullopt;
  const auto comma = text->find(',');
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &x, &y);
  return std::pair{x + std::stoi(text->substr(0, comma)), y + std::stoi(text->substr(comma + 1))};
}

struct Report {
  std::string label, what;
  json::Value value;
};

inline context::WindowConfig probe_declaration(std::string_view label) {
  context::WindowConfig d = *context::find_window_config(context::window_declarations(), label);
  d.url = label == "popup" ? "probe/popup.html" : "probe/index.html";
  return d;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_display().available()) GTEST_SKIP() << test_display().why();
    char pattern[] = "/tmp/vellumo-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    assets_ = std::make_unique<ProbeAssets>(std::filesystem::path(VELLUMO_DESKTOP_PROBE_DIR));
    shell::gtk::ShellOptions options;
    options.assets = assets_->table();
    options.website_data_dir = folder_ / "webview";
    options.program_name = "vellumo-test";
    const auto& icon = context::default_window_icon();
    options.window_icon = shell::Icon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
    auto made = shell::gtk::make_shell(std::move(options));
    ASSERT_TRUE(made) << made.error();
    shell_ = std::move(*made);
    shell_->set_command_handler([this](shell::CommandCall& call) { return answer(call); });
    shell_->set_window_event_handler([this](shell::WindowEvent& e) { on_event(e); });
  }

  void TearDown() override {
    for (auto& t : workers_) t.join();
    shell_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  // Builds the declarations marked `create`, then runs `body` on the main thread
  // and ends the loop.
  void run_shell(const std::vector<context::WindowConfig>& declarations, const std::function<void()>& body) {
    auto ran = shell_->run(declarations, [&]() -> std::expected<void, std::string> {
      body();
      shell_->exit(0);
      return {};
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(*ran, 0);
  }

  bool pump_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return testing::pump_until(*shell_, condition, timeout);
  }

  // Waits until what the shell has set going so far is done, so that a check that
  // something did not happen can follow: the work posted to the main loop has run, the
  // X server has carried out the shell's requests, the window manager has answered
  // what they asked of it, and the events that came back have been handled.
  bool settle() {
    bool drained = false;
    shell_->post([&drained] { drained = true; });
    if (!pump_until([&] { return drained; })) return false;
    GdkDisplay* display = gdk_display_get_default();
    gdk_display_sync(display);
    if (!XInspector().sync_with_window_manager()) return false;
    gdk_display_sync(display);
    shell_->pump_events(std::chrono::milliseconds(0));
    return true;
  }

  static WebKitWebView* web_view(std::string_view label) { return window_web_view(label); }

  // The latest report of `what` from the window, or null.
  const json::Value* report(std::string_view label, std::string_view what) const {
    for (auto it = reports_.rbegin(); it != reports_.rend(); ++it) {
      if (it->label == label && it->what == what) return &it->value;
    }
    return nullptr;
  }
  std::size_t count_reports(std::string_view label, std::string_view what) const {
    std::size_t n = 0;
    for (const auto& r : reports_) n += r.label == label && r.what == what;
    return n;
  }
  bool wait_report(std::string_view label, std::string_view what, std::size_t at_least = 1) {
    return pump_until([&] { return count_reports(label, what) >= at_least; });
  }

  static std::string text(const json::Value* v) { return v ? json::write(*v, json::Style::compact) : "(none)"; }

  std::filesystem::path folder_;
  std::unique_ptr<ProbeAssets> assets_;
  std::unique_ptr<shell::Shell> shell_;
  std::vector<Report> reports_;
  std::vector<shell::WindowEvent> events_;
  // What the event handler does with a close request.
  bool prevent_close_ = true;
  std::vector<std::thread> workers_;
  // The answer of written_command.
  shell::WrittenJson written_;

 private:
  bool answer(shell::CommandCall& call) {
    if (call.name == "get_config") {
      call.reply.resolve(json::Object::from_members({{"hotkey", "ctrl+alt+v"}}));
    } else if (call.name == "refuse_structured") {
      call.reply.reject(json::Object::from_members({{"kind", "stale"}, {"revision", 3}}));
    } else if (call.name == "drop_reply") {
      // handled, and the reply goes out of scope unanswered
    } else if (call.name == "slow_command") {
      workers_.emplace_back([reply = call.reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reply.resolve(json::Value("late"));
      });
    } else if (call.name == "written_command") {
      call.reply.resolve_written(written_);
    } else if (call.name == "hide_self") {
      (void)shell_->hide(call.window_label);
      call.reply.resolve(json::Value(nullptr));
    } else if (call.name == "probe_report") {
      const json::Value* what = call.args.find("what");
      const json::Value* value = call.args.find("value");
      reports_.push_back(
          {call.window_label, what && what->is_string() ? *what->if_string() : "", value ? *value : json::Value()});
      call.reply.resolve(json::Value(nullptr));
    } else {
      return false;
    }
    return true;
  }

  void on_event(shell::WindowEvent& e) {
    if (e.kind == shell::WindowEventKind::CloseRequested) e.prevent_close = prevent_close_;
    events_.push_back(e);
  }
};

}  // namespace vellumo::testing
