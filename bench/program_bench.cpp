// The whole program on a private desktop (Xvfb, openbox, a private session bus with a
// tray watcher), timed and weighed from outside as a person would see it. Each
// benchmark prints the rows of bench/README.md's table, ready to paste, with the
// machine's load next to each figure.
//
//   program_bench summon      hotkey press to the popup typeable, 10,000 prompts
//   program_bench summon-changed   hotkey press and a query typed at once to its result,
//                             every other summon after the library was written anew
//                             (as an import leaves it)
//   program_bench paste       Enter on the selected prompt to its text in the other program
//   program_bench start       "--hidden" start to the tray registered, against a bare WebKitGTK window
//   program_bench memory      PSS after start, over summon/paste cycles and after the manager,
//                             with the built-in prompts only and then with 10,000 more
//   program_bench screenshots DIR   PNGs of the popup over the client, the fill-in form, the manager
//   program_bench typing      key to changed pixels in the manager's editor and the popup's search
//                             box, beside a bare WebKitGTK text box; --only built-in, 1000, 10000,
//                             save, big, popup, clipboard, popup-library (the search box over
//                             the built-in prompts and over --prompts more) or manager-library
//                             (the manager's sidebar filter, the same way) runs one case
//
// Options: --runs N (repetitions), --cycles N (memory: summon/paste cycles, 1000),
// --prompts N (prompts added to the built-in ones, 10,000; memory: only that library),
// --prompt-bytes N (the generated prompts' texts padded to about N bytes).
// VELLUMO_XVFB_DISPLAY=:N runs the private desktop on that display number.
// Run from a Release build folder (cmake --preset release); bench/run-desktop.sh runs all.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "desktop/x_inspect.hpp"
#include "store/seed_library.hpp"
#include "store/snippet.hpp"
#include "support/private_launch.hpp"
#include "support/processes.hpp"
#include "support/xvfb_session.hpp"
#include "vellumo/identity.hpp"
#include "x11/x11_fixture.hpp"

namespace {

using namespace vellumo;
using namespace vellumo::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How many prompts the benchmarks add to the built-in ones (--prompts N).
int prompts = 10000;
// The length the generated prompts' texts are padded to (--prompt-bytes N; 0 keeps
// them as written, about 120 bytes).
std::size_t prompt_bytes = 0;
// The prompt the paste benchmarks pick: pinned, so it is the selected first row.
constexpr const char* kTargetTitle = "Bench target";
constexpr const char* kTargetText = "bench paste text ";
constexpr const char* kFiller[] = {"Name", "the", "files", "you", "read,", "the", "tests", "you", "ran", "and",
                                   "what", "they", "showed;", "say", "which", "cases", "stay", "open."};
constexpr seconds kDeadline{120};
// A key press that changed nothing by then was lost.
constexpr seconds kLostKey{15};

// The library a row was measured with, as the table names it.
std::string library_text() {
  if (prompts == 0) return "built-in prompts only";
  std::string digits = std::to_string(prompts);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits + " prompts";
}

// The program weighed and timed: this build's, or the executable VELLUMO_BENCH_PROGRAM
// names (another build, for two runs side by side at the same load).
std::string program_path() {
  const char* other = std::getenv("VELLUMO_BENCH_PROGRAM");
  return other && *other ? other : VELLUMO_APP_PATH;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Every program the benchmarks started and did not end yet; a failure ends them.
std::vector<pid_t> started;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "program_bench: %s\n", why.c_str());
  for (pid_t pid : started) kill(pid, SIGKILL);
  std::exit(1);
}

void progress(const std::string& what) {
  std::fprintf(stderr, "program_bench: %s\n", what.c_str());
}

// The 1-, 5- and 15-minute load averages, as uptime shows them.
std::string load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

struct Stats {
  double median = 0, min = 0, max = 0;
  std::size_t runs = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.runs = v.size();
  s.min = v.front();
  s.max = v.back();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

// The table rows go to the standard output the benchmark was given; the programs it
// starts (Xvfb, openbox, the bus) write theirs to standard error.
FILE* rows = stdout;

// One table row: what | median | min | max | runs | target | load (1, 5, 15 min).
void row(const std::string& what, const Stats& s, const std::string& unit, const std::string& target,
         const std::string& at_load) {
  std::fprintf(rows, "| %s | %.1f %s | %.1f %s | %.1f %s | %zu | %s | %s |\n", what.c_str(), s.median, unit.c_str(), s.min,
              unit.c_str(), s.max, unit.c_str(), s.runs, target.c_str(), at_load.c_str());
  std::fflush(rows);
}

// ---------------------------------------------------------------------------------
// A StatusNotifierWatcher on the private session bus: the tray is registered when the
// program's indicator calls RegisterStatusNotifierItem.
class TrayWatcher {
 public:
  explicit TrayWatcher(const std::string& address) : thread_([this, address] { serve(address); }) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, seconds(10), [&] { return state_ != 0; });
    if (state_ != 1) fail("the tray watcher could not own its name on the private bus");
  }
  ~TrayWatcher() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }

  int registrations() const { return count_.load(); }
  // When the latest registration arrived.
  Clock::time_point last() const { return Clock::time_point(Clock::duration(last_.load())); }

  bool wait_beyond(int count, Clock::duration within) const {
    return XInspector::wait_for([&] { return count_.load() > count; },
                                std::chrono::duration_cast<milliseconds>(within));
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
      "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
      "<signal name='StatusNotifierHostRegistered'/>"
      "</interface></node>";

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(kXml, &error) : nullptr;
    if (!bus || !node) {
      if (error) g_error_free(error);
      settle(2);
    } else {
      static const GDBusInterfaceVTable vtable = {&TrayWatcher::call, &TrayWatcher::property, nullptr, {}};
      g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      g_bus_own_name_on_connection(
          bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const char*, gpointer self) { static_cast<TrayWatcher*>(self)->settle(1); },
          [](GDBusConnection*, const char*, gpointer self) { static_cast<TrayWatcher*>(self)->settle(2); }, this,
          nullptr);
      loop_ = g_main_loop_new(context, FALSE);
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
      g_dbus_node_info_unref(node);
    }
    if (bus) g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void settle(int state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    ready_.notify_all();
  }

  static void call(GDBusConnection* bus, const char*, const char*, const char*, const char* method, GVariant* args,
                   GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<TrayWatcher*>(self);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      watcher->last_.store(Clock::now().time_since_epoch().count());
      watcher->count_.fetch_add(1);
      const char* service = nullptr;
      g_variant_get(args, "(&s)", &service);
      g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                    "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                            gpointer) {
    const std::string_view n(name);
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  int state_ = 0;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> count_{0};
  std::atomic<Clock::rep> last_{0};
  std::thread thread_;
};

// ---------------------------------------------------------------------------------
// The desktop every benchmark runs on.
struct Desktop {
  Desktop() {
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
  }
  XvfbSession xvfb{XvfbSession::Options{.screen = "1600x1200x24"}};
  PrivateBus bus;
  std::unique_ptr<TrayWatcher> tray;
  std::unique_ptr<XInspector> x;

  void check() {
    if (!xvfb.available()) fail(xvfb.why());
    if (!bus.available()) fail("dbus-daemon did not start a private session bus");
    tray = std::make_unique<TrayWatcher>(bus.address());
    x = std::make_unique<XInspector>();
    if (!x->ok()) fail("no connection to the private display");
  }
};

// A run of the program on its own data, configuration and runtime folders.
class Home {
 public:
  Home() {
    char pattern[] = "/tmp/vellumo-program-bench-XXXXXX";
    if (!mkdtemp(pattern)) fail("no temporary folder");
    root_ = pattern;
    for (const char* sub : {"data", "config", "runtime"}) fs::create_directories(root_ / sub);
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~Home() {
    for (pid_t pid : running_) stop(pid);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  fs::path data_folder() const { return root_ / "data" / identity::kIdentifier; }
  fs::path folder() const { return root_; }

  // A first start writes the settings and the built-in packs; then the library becomes
  // the built-in prompts, 10,000 more spread over their packs and groups, and the
  // pinned prompt the paste benchmarks pick. (A library found without settings would
  // be taken for an older version's, with its older hotkey.)
  void write_large_library(Desktop& desk, const std::string& target_text = kTargetText) {
    const int before = desk.tray->registrations();
    const pid_t first = start(program_path(), {"--hidden"});
    // The tray marks the end of the set-up; a start whose indicator got no bus connection
    // makes none (seen on a loaded machine), but has written its settings by then.
    if (!desk.tray->wait_beyond(before, seconds(60))) progress("the first start registered no tray within 60 s");
    end(first);
    if (!fs::exists(data_folder() / "config.json")) fail("the first start wrote no settings");

    store::Library library = store::seed_library();
    std::vector<std::string> packs;
    for (const store::Snippet& s : library)
      if (std::find(packs.begin(), packs.end(), s.pack) == packs.end()) packs.push_back(s.pack);
    store::Snippet target;
    target.id = "bench-target";
    target.title = kTargetTitle;
    target.text = target_text;
    target.pack = packs.front();
    target.pinned = true;
    target.pinned_at = 1;
    library.insert(library.begin(), target);
    for (int i = 0; i < prompts; ++i) {
      store::Snippet s;
      s.id = "generated-" + std::to_string(i);
      s.title = "Prompt " + std::to_string(i) + " on topic " + std::to_string(i % 97);
      s.text = "Look at the change below and list what could break, most likely first.\n\n{clipboard}\n\nTopic " +
               std::to_string(i % 97) + ": keep the answer short and concrete.";
      for (std::size_t word = 0; s.text.size() < prompt_bytes; ++word)
        s.text += (word % 12 == 0 ? "\n" : " ") + std::string(kFiller[word % std::size(kFiller)]);
      s.tags = {"review", "topic" + std::to_string(i % 13)};
      s.pack = packs[static_cast<std::size_t>(i) % packs.size()];
      s.group = i % 4 == 0 ? "" : "Group " + std::to_string(i % 7);
      s.uses = static_cast<std::uint64_t>(i % 9);
      library.push_back(std::move(s));
    }
    fs::create_directories(data_folder());
    std::ofstream(data_folder() / "snippets.json", std::ios::binary) << store::serialize_snippet_list(library);
    library_ = std::move(library);
  }

  // Writes the library again with its last prompt's text told apart by `mark`, as a
  // save from elsewhere (the manager's import) leaves it: the next summon reads the
  // whole library anew. The last prompt is far below the popup's first rows.
  void change_library(int mark) {
    store::Library library = library_;
    library.back().text += "\nRevision " + std::to_string(mark);
    const std::string text = store::serialize_snippet_list(library);
    const fs::path temp = data_folder() / "snippets.json.bench";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, data_folder() / "snippets.json");
  }

  pid_t start(const std::string& program, std::vector<std::string> args) {
    const pid_t pid = launch_with_private_folders(program, std::move(args), root_,
                                                           root_ / ("out-" + std::to_string(launches_++) + ".log"));
    if (pid < 0) fail("could not start " + program);
    running_.push_back(pid);
    started.push_back(pid);
    return pid;
  }

  int wait_exit(pid_t pid) {
    int status = 0;
    if (!XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kDeadline)) return -1;
    std::erase(running_, pid);
    std::erase(started, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void end(pid_t pid) {
    stop(pid);
    std::erase(running_, pid);
  }

 private:
  static void stop(pid_t pid) {
    std::erase(started, pid);
    kill(pid, SIGTERM);
    int status = 0;
    if (XInspector::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds(20))) return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  fs::path root_;
  store::Library library_;
  int launches_ = 0;
  std::vector<pid_t> running_;
};


// The popup and the other program, with the key presses a person makes.
class Session {
 public:
  Session(Desktop& desk, Home& home) : desk_(desk), home_(home), client_({VELLUMO_TEXT_CLIENT}) {
    started.push_back(client_.pid());
    const auto id = client_.wait_for("WINDOW ", kDeadline);
    if (!id) fail("the text client did not show its window");
    target_ = std::stoul(*id);
    activate_client();
    const auto [cx, cy] = desk_.x->root_position(target_);
    XWarpPointer(d(), None, DefaultRootWindow(d()), 0, 0, 0, 0, cx + 40, cy + 30);
    XSync(d(), False);
  }

  Display* d() const { return desk_.x->display(); }
  Window popup() const { return popup_; }
  Window client() const { return target_; }
  HelperProcess& client_output() { return client_; }

  // Starts the program hidden and waits until its page takes keys (Escape, which only
  // the page handles, hides the popup).
  pid_t start() {
    app_ = home_.start(program_path(), {"--hidden"});
    if (!XInspector::wait_for([&] { return (popup_ = desk_.x->find("popup", app_)) != 0; }, kDeadline))
      fail("the popup window never appeared");
    XSelectInput(d(), popup_, StructureNotifyMask);
    for (auto deadline = Clock::now() + kDeadline;;) {
      if (Clock::now() > deadline) fail("the popup page never took keys");
      // The hotkey is not pressed again into a popup still showing: its Ctrl and Alt
      // would reach a page on its way out.
      if (!desk_.x->viewable(popup_)) summon_until_shown();
      key(XK_Escape);
      if (XInspector::wait_for([&] { return !desk_.x->viewable(popup_); }, seconds(3))) break;
    }
    return app_;
  }

  void activate_client() {
    if (XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(target_)}) != 0)
      fail("xdotool could not activate the text client");
    if (!XInspector::wait_for([&] { return desk_.x->active_window() == target_; }, kDeadline))
      fail("the text client did not become active");
  }

  void press_hotkey() {
    const KeyCode keys[] = {code(XK_Control_L), code(XK_Alt_L), code(XK_v)};
    for (KeyCode k : keys) XTestFakeKeyEvent(d(), k, True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(d(), *it, False, CurrentTime);
    XFlush(d());
  }

  void key(KeySym sym) {
    XTestFakeKeyEvent(d(), code(sym), True, CurrentTime);
    XTestFakeKeyEvent(d(), code(sym), False, CurrentTime);
    XFlush(d());
  }

  void type(const std::string& text) {
    for (char c : text) key(static_cast<KeySym>(c));
  }

  void summon_until_shown() {
    for (auto deadline = Clock::now() + kDeadline; Clock::now() < deadline;) {
      press_hotkey();
      if (XInspector::wait_for([&] { return desk_.x->viewable(popup_); }, seconds(3))) return;
    }
    fail("the hotkey did not summon the popup");
  }

  // Summons the popup and waits until its drawing stops changing: the look a later
  // frame is compared with.
  Look summon_and_settle() {
    summon_until_shown();
    auto look = settled_look(d(), popup_);
    if (!look) fail("the summoned popup never settled");
    return std::move(*look);
  }

  bool popup_active() { return desk_.x->active_window() == popup_; }

  // Drops what the client said so far.
  void drain_client() {
    while (client_.read_line(milliseconds(0))) {
    }
  }

 private:
  KeyCode code(KeySym sym) { return XKeysymToKeycode(d(), sym); }

  Desktop& desk_;
  Home& home_;
  HelperProcess client_;
  Window target_ = 0;
  Window popup_ = 0;
  pid_t app_ = -1;
};

// ---------------------------------------------------------------------------------
// Hotkey press to the popup typeable: the popup is the active window and shows the
// summon's fresh state (empty search box with the caret, the whole list drawn). Before
// each summon the popup was left showing a query with no match, so a stale frame
// never counts. Every frame seen from the press to typeable is also held against the
// look the popup was left with: a summon must never show the last query again, not
// even for the frames before its fresh state. The run reports how many did and fails
// when any did.
//
// With `changes`, every other summon follows a change of the library on disk (as an
// import in the manager leaves it), so the summon reads, parses and draws the whole
// library anew; the summons between them find it unchanged, the yardstick of the run.
// A person summons and types: here a query is typed as soon as the popup is active,
// and the time runs to its one result drawn (keys that come while the summon's reload
// is still running wait for it).
void bench_summon(Desktop& desk, int runs, bool changes = false) {
  Home home;
  home.write_large_library(desk);
  Session s(desk, home);
  s.start();
  const Look look = s.summon_and_settle();
  constexpr const char* kQuery = "Prompt 4242 ";
  std::optional<Look> found;
  if (changes) {
    s.type(kQuery);
    for (auto deadline = Clock::now() + kDeadline; !found && Clock::now() < deadline;) {
      found = settled_look(s.d(), s.popup());
      if (found && look.matches(found->frame)) found.reset();
    }
    if (!found) fail("the query's result never showed");
  }
  const Look& goal = changes ? *found : look;
  // The look the popup was left with: the query with no match, drawn in full.
  const auto leave_stale = [&] {
    // Every key drawn before the popup goes: keys still on their way when it loses
    // the focus would be held by the page and typed at the next summon.
    s.type("zqxj");
    // The page may hold the keys while it still reloads the library.
    std::optional<Look> stale;
    for (auto deadline = Clock::now() + kDeadline; !stale && Clock::now() < deadline;) {
      stale = settled_look(s.d(), s.popup());
      if (stale && look.matches(stale->frame)) stale.reset();
    }
    if (!stale) fail("the query typed into the popup did not show");
    s.activate_client();
    if (!XInspector::wait_for([&] { return !desk.x->viewable(s.popup()); }, kDeadline))
      fail("the popup did not hide when it lost the focus");
    return std::move(*stale);
  };
  Look left = leave_stale();

  const std::string at_load = load();
  std::vector<double> times, after_change;
  std::size_t frames_seen = 0, stale_frames = 0, stale_summons = 0;
  for (int i = 0; i < runs; ++i) {
    const bool changed = changes && i % 2 == 1;
    if (changed) home.change_library(i);
    std::this_thread::sleep_for(milliseconds(300));  // quiet between runs
    const auto pressed = Clock::now();
    s.press_hotkey();
    std::optional<Clock::time_point> typeable;
    bool typed = !changes;
    std::size_t stale_here = 0;
    while (!typeable && Clock::now() - pressed < kDeadline) {
      // Every frame on screen counts, those before the popup takes the focus too.
      const auto f = grab(s.d(), s.popup());
      if (f) ++frames_seen;
      if (f && left.matches(*f)) ++stale_here;
      if (!s.popup_active()) continue;
      if (!typed) {
        s.type(kQuery);
        typed = true;
      }
      if (f && goal.matches(*f)) typeable = Clock::now();
    }
    if (!typeable) fail("the summoned popup never showed its fresh list");
    (changed ? after_change : times).push_back(ms(*typeable - pressed));
    stale_frames += stale_here;
    if (stale_here > 0) ++stale_summons;
    left = leave_stale();
  }
  const std::string library = library_text() + (prompt_bytes ? ", " + std::to_string(prompt_bytes) + " bytes each" : "");
  if (!changes) {
    row("Hotkey press to popup typeable (" + library + ")", stats(times), "ms", "≤ 50 ms median", at_load);
  } else {
    row("Hotkey press, a query typed at once, to its result drawn (" + library + ", unchanged since the last summon)",
        stats(times), "ms", "-", at_load);
    row("Hotkey press, a query typed at once, to its result drawn (" + library + ", written anew since the last summon)",
        stats(after_change), "ms", "-", at_load);
  }
  std::fprintf(rows, "Frames showing the look left before the summon: %zu of %zu seen from the press to typeable, in %zu of %d summons\n",
               stale_frames, frames_seen, stale_summons, runs);
  std::fflush(rows);
  if (stale_frames > 0) fail("a summon showed the look the popup was left with");
}

// Enter on the selected prompt to its text in the other program. The phases are seen
// from outside: Enter to the popup unmapped (the page's 90 ms tint delay and the paste
// command up to the hide), then to the text in the client (the use-count save, the two
// 80 ms waits of the paste worker, the focus hand-back, Ctrl+V and the clipboard
// transfer).
void bench_paste(Desktop& desk, int runs) {
  Home home;
  home.write_large_library(desk);
  Session s(desk, home);
  s.start();
  const Look look = s.summon_and_settle();
  XEvent e;
  while (XCheckWindowEvent(s.d(), s.popup(), StructureNotifyMask, &e)) {
  }
  s.activate_client();

  const std::string at_load = load();
  std::vector<double> total, to_hidden, hidden_to_text, beyond_two, beyond_all;
  std::string field;
  int lost = 0;
  for (int i = 0; i < runs; ++i) {
    s.summon_until_shown();
    // Ready: the fresh list, or what shows after 5 s (the use count may have moved).
    XInspector::wait_for(
        [&] {
          auto f = grab(s.d(), s.popup());
          return s.popup_active() && f && look.matches(*f);
        },
        seconds(5));
    std::this_thread::sleep_for(milliseconds(300));
    while (XCheckWindowEvent(s.d(), s.popup(), StructureNotifyMask, &e)) {
    }
    s.drain_client();

    const auto pressed = Clock::now();
    s.key(XK_Return);
    std::optional<Clock::time_point> hidden, arrived;
    std::string text;
    while (!arrived && Clock::now() - pressed < kLostKey) {
      while (!hidden && XCheckWindowEvent(s.d(), s.popup(), StructureNotifyMask, &e))
        if (e.type == UnmapNotify) hidden = Clock::now();
      if (auto line = s.client_output().read_line(milliseconds(1)); line && line->starts_with("TEXT ")) {
        arrived = Clock::now();
        text = from_hex(line->substr(5));
      }
    }
    if (!arrived && Clock::now() - pressed >= kLostKey) {
      // Enter never reached the page: not a paste to time. Counted, and run again.
      ++lost;
      s.activate_client();
      --i;
      continue;
    }
    if (!arrived || !hidden) fail("the picked prompt never arrived in the text client");
    if (text != field + kTargetText) fail("the text client received something else: " + text);
    field = text;
    const double t = ms(*arrived - pressed);
    total.push_back(t);
    to_hidden.push_back(ms(*hidden - pressed));
    hidden_to_text.push_back(ms(*arrived - *hidden));
    beyond_two.push_back(t - 160);
    beyond_all.push_back(t - 250);
    XInspector::wait_for([&] { return desk.x->active_window() == s.client(); }, kDeadline);
  }
  if (lost) progress(std::to_string(lost) + " Enter presses never reached the page and were repeated");
  row("Enter to text in the other program, all of it (" + library_text() + ")", stats(total), "ms", "-", at_load);
  row("&nbsp;&nbsp;Enter to popup hidden (holds the page's 90 ms tint delay)", stats(to_hidden), "ms", "-", at_load);
  row("&nbsp;&nbsp;popup hidden to text (holds the use-count save and the two 80 ms waits)", stats(hidden_to_text), "ms", "-", at_load);
  row("Enter to text beyond the two 80 ms waits", stats(beyond_two), "ms", "≤ 20 ms", at_load);
  row("Enter to text beyond the two 80 ms waits and the 90 ms tint", stats(beyond_all), "ms", "-", at_load);
}

// "--hidden" start to the tray registered (the hotkey is grabbed just before the tray
// is made) against a bare WebKitGTK window loaded, alternately in the same run.
void bench_start(Desktop& desk, int runs) {
  Home home;
  home.write_large_library(desk);
  const std::string at_load = load();
  std::vector<double> program, bare;
  int unregistered = 0;
  for (int i = 0; i < runs; ++i) {
    const int before = desk.tray->registrations();
    const auto started = Clock::now();
    const pid_t app = home.start(program_path(), {"--hidden"});
    if (!desk.tray->wait_beyond(before, seconds(60))) {
      // Seen on a loaded machine: the indicator got no bus connection and made no tray.
      ++unregistered;
      home.end(app);
      continue;
    }
    program.push_back(ms(desk.tray->last() - started));
    if (i == 0) {
      // The hotkey is live by then.
      Window popup = 0;
      XInspector::wait_for([&] { return (popup = desk.x->find("popup", app)) != 0; }, kDeadline);
      bool shown = false;
      for (auto deadline = Clock::now() + kDeadline; !shown && Clock::now() < deadline;) {
        XvfbSession::run({"xdotool", "key", "ctrl+alt+v"});
        shown = XInspector::wait_for([&] { return desk.x->viewable(popup); }, seconds(3));
      }
      if (!shown) fail("the hotkey did not summon the popup after the start");
      progress("the hotkey summoned the popup " + std::to_string(ms(Clock::now() - started)) + " ms after the start");
    }
    home.end(app);

    const auto bare_started = Clock::now();
    HelperProcess yardstick({VELLUMO_BARE_WEBKIT, "1", "--never"});
    if (!yardstick.wait_for("READY", kDeadline)) fail("the bare WebKitGTK program never got ready");
    bare.push_back(ms(Clock::now() - bare_started));
  }
  if (unregistered) progress(std::to_string(unregistered) + " starts registered no tray within 60 s (not counted)");
  const Stats p = stats(program), b = stats(bare);
  row("\"--hidden\" start to tray registered and hotkey grabbed (" + library_text() + ")", p, "ms", "-", at_load);
  row("Bare WebKitGTK window, start to page loaded", b, "ms", "-", at_load);
  std::fprintf(rows, "| Start ratio (medians) | %.2f x | | | %zu | ≤ 1.2 x | %s |\n", p.median / b.median, p.runs,
              at_load.c_str());
}

// ---------------------------------------------------------------------------------
// One process's proportional set size (kB), split by the kind of memory behind it:
// anonymous (the C heap, JavaScript's heap, stacks), file-backed (the program and its
// libraries, shared with every other process mapping them) and shared memory (the
// buffers a web process hands its window, memfd and SysV segments).
struct ProcessPss {
  pid_t pid = 0;
  std::string name;
  long pss = 0, anon = 0, file = 0, shmem = 0;
};

// Every process from `root` down (WebKit's web and network processes, and whatever
// else it started), the root first.
std::vector<ProcessPss> pss_processes(pid_t root) {
  std::vector<ProcessPss> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    ProcessPss p;
    p.pid = todo.back();
    todo.pop_back();
    const std::string dir = "/proc/" + std::to_string(p.pid);
    std::getline(std::ifstream(dir + "/comm"), p.name);
    std::ifstream rollup(dir + "/smaps_rollup");
    const auto field = [](const std::string& line, std::string_view key, long& into) {
      if (line.starts_with(key)) into = std::stol(line.substr(key.size()));
    };
    for (std::string line; std::getline(rollup, line);) {
      field(line, "Pss:", p.pss);
      field(line, "Pss_Anon:", p.anon);
      field(line, "Pss_File:", p.file);
      field(line, "Pss_Shmem:", p.shmem);
    }
    for (pid_t c : child_processes(p.pid, "")) todo.push_back(c);
    found.push_back(std::move(p));
  }
  return found;
}

long pss_tree(pid_t root) {
  long total = 0;
  for (const ProcessPss& p : pss_processes(root)) total += p.pss;
  return total;
}

// The reading's processes one by one, on stderr: what the total is made of.
long pss_tree_shown(pid_t root, const std::string& when) {
  long total = 0;
  std::string text = "PSS " + when + " (MB, anon/file/shmem):";
  char part[160];
  for (const ProcessPss& p : pss_processes(root)) {
    std::snprintf(part, sizeof part, "\n  %-16s %7.1f  (%.1f / %.1f / %.1f)", p.name.c_str(), p.pss / 1024.0,
                  p.anon / 1024.0, p.file / 1024.0, p.shmem / 1024.0);
    text += part;
    total += p.pss;
  }
  std::snprintf(part, sizeof part, "\n  %-16s %7.1f", "total", total / 1024.0);
  progress(text + part);
  return total;
}

// Closes a top-level window as its frame's close button does.
void request_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

// The program's PSS once the web process has given back what a page just hidden
// frees (it does so about 10 s after the hiding), for growth readings taken alike.
long settled_pss(pid_t app, int cycle) {
  std::this_thread::sleep_for(seconds(12));
  return pss_tree_shown(app, "12 s after cycle " + std::to_string(cycle));
}

// The program's PSS and a bare program's with `views` views, read at the same moment.
// Pages of the libraries both map are divided between them (and every other process
// mapping them), so a reading of either one while the other is not running would be
// charged the other's share too.
struct Reading {
  long program = 0, bare = 0;
};

Reading read_beside_bare(pid_t app, int views, const std::string& when) {
  HelperProcess yardstick({VELLUMO_BARE_WEBKIT, std::to_string(views), "--never"});
  if (!yardstick.wait_for("READY", kDeadline)) fail("the bare WebKitGTK program never got ready");
  std::this_thread::sleep_for(seconds(2));
  Reading r;
  r.program = pss_tree_shown(app, when);
  r.bare = pss_tree_shown(yardstick.pid(), "of the bare program beside it, " + std::to_string(views) +
                                               (views == 1 ? " view" : " views"));
  return r;
}

void bench_memory(Desktop& desk, int cycles) {
  Home home;
  home.write_large_library(desk);
  Session s(desk, home);
  const std::string at_load = load();
  const pid_t app = s.start();
  s.activate_client();
  const Reading at_start = read_beside_bare(app, 1, "after start");
  s.activate_client();

  // Summon, Enter, the text in the client: each step waits for the one before it.
  std::vector<std::pair<int, long>> samples;
  long first_cycle = 0;
  int retried = 0;
  const auto cycles_started = Clock::now();
  for (int i = 1; i <= cycles; ++i) {
    s.drain_client();
    s.summon_until_shown();
    if (!XInspector::wait_for([&] { return s.popup_active(); }, kDeadline)) fail("the popup did not take the focus");
    s.key(XK_Return);
    bool pasted = s.client_output().wait_for("TEXT ", kLostKey).has_value();
    if (!pasted) {
      // Enter was lost; the popup is still up (or came back with a notice).
      ++retried;
      s.activate_client();
      --i;
      continue;
    }
    if (!XInspector::wait_for([&] { return desk.x->active_window() == s.client(); }, kDeadline))
      fail("the text client did not get the focus back");
    if (i == 1) first_cycle = settled_pss(app, 1);
    if (i % 100 == 0) samples.push_back({i, pss_tree(app)});
  }
  const double per_cycle = ms(Clock::now() - cycles_started) / cycles;
  const long last_cycle = settled_pss(app, cycles);
  const Reading after_cycles = read_beside_bare(app, 1, "after " + std::to_string(cycles) + " cycles");

  // The manager, opened as a second launch does and closed with its close button.
  if (home.wait_exit(home.start(program_path(), {})) != 0) fail("the second launch failed");
  Window manager = 0;
  if (!XInspector::wait_for(
          [&] { return (manager = desk.x->find("main", app)) != 0 && desk.x->viewable(manager); }, kDeadline))
    fail("the manager did not show");
  if (!settled_look(s.d(), manager)) fail("the manager never settled");
  request_close(s.d(), manager);
  if (!XInspector::wait_for([&] { return !desk.x->viewable(manager); }, kDeadline)) fail("the manager did not close");
  const Reading after_manager = read_beside_bare(app, 2, "after the manager");

  std::fprintf(stderr, "program_bench: %d cycles, %.0f ms each, %d Enter presses repeated; PSS (kB) settled after "
               "cycle 1: %ld, after cycle %d: %ld; right after cycle:", cycles, per_cycle, retried, first_cycle, cycles,
               last_cycle);
  for (auto [cycle, kb] : samples) std::fprintf(stderr, " %d: %ld", cycle, kb);
  std::fprintf(stderr, "\n");

  const auto mb = [](long kb) { return kb / 1024.0; };
  const std::string library = library_text();
  const auto ratio_row = [&](const std::string& what, const Reading& r, int views, const std::string& runs) {
    std::fprintf(rows, "| %s (%s) | %.1f MB | bare, %d view%s: %.1f MB | ratio %.2f x | %s | ≤ 1.2 x | %s |\n",
                 what.c_str(), library.c_str(), mb(r.program), views, views == 1 ? "" : "s", mb(r.bare),
                 double(r.program) / r.bare, runs.c_str(), at_load.c_str());
  };
  ratio_row("PSS after start, program and its WebKit processes", at_start, 1, "");
  ratio_row("PSS after " + std::to_string(cycles) + " summon/paste cycles", after_cycles, 1, std::to_string(cycles));
  // The first cycle loads the whole library into the page; growth counts from there.
  std::fprintf(rows, "| PSS growth from cycle 1 to cycle %d (%s) | %+.1f %% | | | %d | ≤ 5 %% | %s |\n", cycles,
              library.c_str(), 100.0 * (last_cycle - first_cycle) / first_cycle, cycles, at_load.c_str());
  ratio_row("PSS after the manager was opened and closed", after_manager, 2, "");
  std::fflush(rows);
}

// ---------------------------------------------------------------------------------
// Typing: key press to changed pixels, in the manager's editor (title and text) and in
// the popup's search box, beside a bare WebKitGTK page holding the same text in a text
// box, drawn the same way (no hardware acceleration), in the same run.

// GTK's settings for a run: a caret that does not blink, so that only the keys change
// the pixels the benchmark watches (WebKitGTK takes the caret's blinking from GTK).
void write_steady_caret(const fs::path& config_home) {
  fs::create_directories(config_home / "gtk-3.0");
  std::ofstream(config_home / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-cursor-blink = false\n";
}

// A part of a window, in the window's own coordinates.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

using Pixels = std::vector<std::uint32_t>;

// The pixels of a part of a window; empty when the window cannot be read.
Pixels grab_area(Display* d, Window w, const Area& a) {
  XImage* image = XGetImage(d, w, a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return {};
  Pixels px(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (int y = 0; y < a.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width);
    if (image->bits_per_pixel == 32) {
      std::memcpy(&px[row], image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<std::size_t>(a.width) * 4);
    } else {
      for (int x = 0; x < a.width; ++x) px[row + static_cast<std::size_t>(x)] = XGetPixel(image, x, y);
    }
  }
  XDestroyImage(image);
  return px;
}

void send_key(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

void click(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

// VELLUMO_BENCH_DUMP=folder: the typing benchmark writes the frames it decides on
// there as PPM pictures, to see what it watched.
void dump(const Frame& f, const std::string& name) {
  const char* folder = std::getenv("VELLUMO_BENCH_DUMP");
  if (!folder || !*folder) return;
  std::ofstream out(fs::path(folder) / (name + ".ppm"), std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (std::uint32_t p : f.pixels) out << char((p >> 16) & 255) << char((p >> 8) & 255) << char(p & 255);
}

// Watches a part of a window for changed pixels.
class Watch {
 public:
  Watch(Display* d, Window w, Area area) : d_(d), w_(w), area_(area) { reset(); }
  void reset() { last_ = grab_area(d_, w_, area_); }
  bool changed() {
    Pixels now = grab_area(d_, w_, area_);
    if (now.empty() || now == last_) return false;
    last_ = std::move(now);
    return true;
  }

 private:
  Display* d_;
  Window w_;
  Area area_;
  Pixels last_;
};

// The part of the window to watch while typing into the focused field at (cx, cy):
// one key is typed, and the pixels near the click that it changed give the field's
// line; the area runs from a little left of them to the window's right edge and
// `below` pixels further down. Pixels it changed elsewhere on those lines (the
// editor's save indicator, which changes again by itself after a pause) end the area
// on their left.
Area typing_area(Display* d, Window w, int cx, int cy, int below) {
  // The click's focus drawn first, then the key's change near the click, and what the
  // same frame changed elsewhere.
  if (!settled_look(d, w)) fail("the window to type into never settled");
  auto before = grab(d, w);
  if (!before) fail("the window to type into could not be read");
  const Area near{std::max(0, cx - 80), std::max(0, cy - 40), std::min(160, before->width - std::max(0, cx - 80)),
                  std::min(80, before->height - std::max(0, cy - 40))};
  Watch key_seen(d, w, near);
  const auto pressed = Clock::now();
  send_key(d, XK_x);
  while (!key_seen.changed())
    if (Clock::now() - pressed > kLostKey) fail("a key typed into the field changed nothing near the click");
  std::this_thread::sleep_for(milliseconds(300));
  auto after = grab(d, w);
  if (!before || !after || before->width != after->width || before->height != after->height)
    fail("the window to type into could not be read");
  const int width = after->width, height = after->height;
  const auto differs = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    return before->pixels[i] != after->pixels[i];
  };
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = std::max(0, cy - 40); y < std::min(height, cy + 40); ++y)
    for (int x = std::max(0, cx - 80); x < std::min(width, cx + 80); ++x)
      if (differs(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  static int calibrations = 0;
  dump(*before, "calibration-" + std::to_string(calibrations) + "-before");
  dump(*after, "calibration-" + std::to_string(calibrations++) + "-after");
  if (right < 0) fail("a key typed into the field changed nothing near the click");
  Area a;
  a.x = std::max(0, left - 40);
  a.y = std::max(0, top - 8);
  const int end_y = std::min(height, bottom + below);
  // The changed run on the typed line goes on while no gap of 40 pixels breaks it (the
  // text after the caret moved); a change further right is something else.
  std::vector<bool> column(static_cast<std::size_t>(width), false);
  for (int y = a.y; y < end_y; ++y)
    for (int x = 0; x < width; ++x)
      if (differs(x, y)) column[static_cast<std::size_t>(x)] = true;
  int run_end = right;
  for (int x = right + 1; x < width && x - run_end <= 40; ++x)
    if (column[static_cast<std::size_t>(x)]) run_end = x;
  int end_x = width;
  for (int x = run_end + 41; x < width; ++x)
    if (column[static_cast<std::size_t>(x)]) {
      end_x = x - 6;
      break;
    }
  a.width = end_x - a.x;
  a.height = end_y - a.y;
  progress("typing area " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
           std::to_string(a.height));
  return a;
}

// The keys typed: letters, so that nothing but the text changes.
KeySym letter(int i) { return static_cast<KeySym>('a' + i % 26); }

struct Typing {
  std::vector<double> per_key;  // key to its first changed pixels, keys apart
  std::vector<double> settled;  // key to its last changed pixels before the next key
  std::vector<double> behind;   // last changed pixels after the last key of a burst
  int lost = 0;
};

// Keys `apart(i)` apart: each key's time to the first changed pixels in the area. A
// key whose pixels come later than the next key's time delays that key.
void keys_apart(Display* d, Watch& watch, const std::vector<KeySym>& keys, const std::function<milliseconds(int)>& apart,
                Typing& out) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    watch.reset();
    const auto pressed = Clock::now();
    send_key(d, keys[i]);
    bool seen = false;
    while (!(seen = watch.changed()) && Clock::now() - pressed < kLostKey) {
    }
    const auto drawn = Clock::now();
    if (!seen) {
      ++out.lost;
      continue;
    }
    out.per_key.push_back(ms(drawn - pressed));
    // A page may draw a key in more than one frame (the text first, a list after it):
    // the last change before the next key is when the key's whole look was drawn.
    auto last = drawn;
    const auto next = std::max(pressed + apart(static_cast<int>(i)), drawn + milliseconds(50));
    while (Clock::now() < next)
      if (watch.changed()) last = Clock::now();
    out.settled.push_back(ms(last - pressed));
  }
}

// A burst of keys `every` apart; returns how long after the last key the pixels last
// changed (the area quiet for 3 s ends the wait).
void burst(Display* d, Watch& watch, const std::vector<KeySym>& keys, milliseconds every, Typing& out) {
  constexpr auto kQuiet = seconds(3);
  watch.reset();
  auto next = Clock::now();
  Clock::time_point last_key{}, last_change{};
  std::size_t sent = 0;
  for (;;) {
    const auto now = Clock::now();
    if (sent < keys.size() && now >= next) {
      send_key(d, keys[sent++]);
      if (sent == keys.size()) last_key = Clock::now();
      next += every;
      continue;
    }
    if (watch.changed()) last_change = Clock::now();
    if (sent == keys.size() && now - std::max(last_change, last_key) > kQuiet) break;
    if (sent == keys.size() && now - last_key > kDeadline) fail("the burst's keys never stopped changing the window");
  }
  if (last_change < last_key) {
    ++out.lost;
    return;
  }
  out.behind.push_back(ms(last_change - last_key));
}

// How a case is typed: the field clicked, the keys, how many bursts.
struct TypingPlan {
  int cx = 0, cy = 0;  // the click, in the window
  int below = 0;       // how far under the typed line the area runs
  int keys = 20;
  int bursts = 3;
  bool click = true;
  // Keys typed while the previous key's save runs (each 600 ms plus 0 to 280 ms after
  // the one before) instead of 300 ms apart.
  bool during_save = false;
};

// Keys 300 ms apart, then bursts of 60 keys at 15 ms a key.
Typing type_into(Display* d, Window w, const TypingPlan& plan) {
  if (plan.click) click(d, w, plan.cx, plan.cy);
  std::this_thread::sleep_for(milliseconds(500));
  const Area area = typing_area(d, w, plan.cx, plan.cy, plan.below);
  // The first key's save, and the "Saved" that follows it, go by.
  std::this_thread::sleep_for(seconds(4));
  Watch watch(d, w, area);
  Typing out;
  std::vector<KeySym> keys;
  for (int i = 0; i < plan.keys; ++i) keys.push_back(letter(i));
  const auto apart = [&](int i) {
    return plan.during_save ? milliseconds(600 + 40 * (i % 8)) : milliseconds(300);
  };
  keys_apart(d, watch, keys, apart, out);
  std::this_thread::sleep_for(seconds(4));
  std::vector<KeySym> many;
  for (int i = 0; i < 60; ++i) many.push_back(letter(i + 7));
  for (int b = 0; b < plan.bursts; ++b) {
    burst(d, watch, many, milliseconds(15), out);
    std::this_thread::sleep_for(seconds(2));
  }
  return out;
}

// The editor's title field and text area in the manager's window (1000x800, the
// sidebar at its default width): bare_webkit --text puts its boxes at the same points.
constexpr TypingPlan kTitlePlan{.cx = 330, .cy = 82, .below = 12};
constexpr TypingPlan kTextPlan{.cx = 330, .cy = 168, .below = 120};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// | where | per key: first change, median (p90) | per key: last change, median (p90) | burst: behind after the last
// key, median (min-max) | keys, bursts | load |
void typing_row(const std::string& where, const Typing& t, const std::string& at_load) {
  const Stats k = stats(t.per_key), l = stats(t.settled), b = stats(t.behind);
  std::fprintf(rows, "| %s | %.1f ms (p90 %.1f) | %.1f ms (p90 %.1f) | %.0f ms (%.0f-%.0f) | %zu, %zu%s | %s |\n", where.c_str(),
               k.median, percentile(t.per_key, 0.9), l.median, percentile(t.settled, 0.9), b.median, b.min, b.max, k.runs, b.runs,
               t.lost ? (", " + std::to_string(t.lost) + " unseen").c_str() : "", at_load.c_str());
  std::fflush(rows);
}

// The bare program holding `text` in its text box, with a caret that does not blink.
struct BarePage {
  explicit BarePage(Desktop& desk, const std::string& text) : folder_("/tmp/vellumo-bare-typing-XXXXXX") {
    if (!mkdtemp(folder_.data())) fail("no temporary folder");
    write_steady_caret(fs::path(folder_) / "config");
    std::ofstream(fs::path(folder_) / "text.txt", std::ios::binary) << text;
    // Only the bare program is started with this settings folder.
    const char* had = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = had ? had : "";
    setenv("XDG_CONFIG_HOME", (fs::path(folder_) / "config").c_str(), 1);
    bare_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{VELLUMO_BARE_WEBKIT, "--never", "--text", (fs::path(folder_) / "text.txt").string()});
    if (had) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    started.push_back(bare_->pid());
    if (!bare_->wait_for("READY", kDeadline)) fail("the bare WebKitGTK program never got ready");
    if (!XInspector::wait_for([&] { return (window_ = desk.x->find("bare", bare_->pid())) != 0; }, kDeadline))
      fail("the bare program's window was not found");
    if (!settled_look(desk.x->display(), window_)) fail("the bare page never settled");
  }
  ~BarePage() {
    std::erase(started, bare_->pid());
    bare_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  Window window() const { return window_; }

 private:
  std::string folder_;
  std::unique_ptr<HelperProcess> bare_;
  Window window_ = 0;
};

// About 1 MB of prose: the prompt the popup searches and the editor types into.
std::string megabyte_text() {
  std::string text;
  for (int line = 0; text.size() < (1u << 20); ++line)
    text += "The quick brown fox jumps over the lazy dog near line " + std::to_string(line) + " of the long prompt.\n";
  return text;
}

// How long the manager took to open, from the key that asked for it: to its window
// shown, to the first frame in which its sidebar shows rows, and to the sidebar settled
// (the last change of its pixels before they stood still for 2 s: later changes count
// there too, such as a button's fade or the page's colours once its settings are read).
struct Opening {
  double shown = 0, rows = 0, settled = 0;
};

// Whether a frame of the sidebar below its filter box shows rows: the tree's part of
// it (below the New button, above the footer) holds lines of text. Until the library
// is read the page draws that part in one colour.
bool shows_rows(const Pixels& px, const Area& a) {
  // The New button above the tree and the settings footer below it, in pixels.
  constexpr int kAboveTree = 40, kBelowTree = 40;
  // About three rows of text.
  constexpr int kTextLines = 30;
  int lines = 0;
  for (int y = kAboveTree; y < a.height - kBelowTree; ++y) {
    const std::uint32_t* line = &px[static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width)];
    if (std::any_of(line, line + a.width, [&](std::uint32_t p) { return p != line[0]; }) && ++lines >= kTextLines)
      return true;
  }
  return false;
}

// The manager's window opened on "Bench target" the way the popup's "Edit in manager"
// does it (Tab opens the selected row's actions, 4 is that action), settled.
Window open_editor_on_target(Desktop& desk, Session& s, pid_t app, Opening* opening = nullptr) {
  Window manager = 0;
  Clock::time_point asked{};
  const auto shown = [&] { return (manager = desk.x->find("main", app)) != 0 && desk.x->viewable(manager); };
  // On a loaded machine a key may come before the page takes it: the popup is asked again.
  for (int attempt = 0; !shown(); ++attempt) {
    if (attempt == 5) {
      if (const char* folder = std::getenv("VELLUMO_BENCH_DUMP"))
        XvfbSession::run({"import", "-window", "root", (fs::path(folder) / "no-manager.png").string()});
      fail("the manager did not show");
    }
    progress("opening the manager through the popup, attempt " + std::to_string(attempt + 1));
    if (!s.popup_active()) s.summon_and_settle();
    s.key(XK_Tab);
    std::this_thread::sleep_for(milliseconds(500));
    s.key(XK_4);
    asked = Clock::now();
    XInspector::wait_for(shown, seconds(20));
  }
  if (opening) {
    opening->shown = ms(Clock::now() - asked);
    // The sidebar below its filter box (276 pixels wide in the 1000-pixel window),
    // read as fast as the display gives it: each read that differs is a new frame.
    XWindowAttributes a{};
    XGetWindowAttributes(s.d(), manager, &a);
    const Area area{0, 40, 276, a.height - 40};
    Pixels last_frame = grab_area(s.d(), manager, area);
    auto last = Clock::now();
    int frames = 0;
    if (!last_frame.empty() && shows_rows(last_frame, area)) opening->rows = ms(last - asked);
    while (Clock::now() - last < seconds(2)) {
      Pixels now = grab_area(s.d(), manager, area);
      if (now.empty() || now == last_frame) continue;
      last = Clock::now();
      if (opening->rows == 0 && shows_rows(now, area)) opening->rows = ms(last - asked);
      if (std::getenv("VELLUMO_BENCH_DUMP"))
        dump(Frame{area.width, area.height, now}, "opening-" + std::to_string(frames++) + "-" + std::to_string(static_cast<int>(ms(last - asked))));
      last_frame = std::move(now);
    }
    if (opening->rows == 0) fail("the manager's sidebar never showed rows");
    opening->settled = ms(last - asked);
  }
  if (!XInspector::wait_for([&] { return desk.x->active_window() == manager; }, kDeadline))
    fail("the manager did not take the focus");
  if (!settled_look(s.d(), manager)) fail("the manager never settled");
  return manager;
}

std::string with_commas(int n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits;
}

// The editor's title and text at one library size (and, with `big`, typing inside the
// 1 MB prompt; with `during_save`, keys typed while the edit before is being saved).
void typing_editor(Desktop& desk, int added, const std::string& only) {
  prompts = added;
  const bool big = only == "big";
  const std::string target_text = big ? megabyte_text() : std::string(kTargetText);
  Home home;
  write_steady_caret(home.folder() / "config");
  home.write_large_library(desk, target_text);
  Session s(desk, home);
  const pid_t app = s.start();
  const Window manager = open_editor_on_target(desk, s, app);
  const std::string library = added == 0 ? "the built-in prompts" : with_commas(added) + " prompts";
  const std::string at_load = load();
  if (big) {
    typing_row("manager editor, text, inside a 1 MB prompt", type_into(s.d(), manager, kTextPlan), at_load);
  } else if (only == "save") {
    TypingPlan plan = kTextPlan;
    plan.during_save = true;
    plan.keys = 24;
    plan.bursts = 0;
    typing_row("manager editor, text, keys while the edit before is saved, " + library, type_into(s.d(), manager, plan),
               at_load);
  } else {
    typing_row("manager editor, title, " + library, type_into(s.d(), manager, kTitlePlan), at_load);
    typing_row("manager editor, text, " + library, type_into(s.d(), manager, kTextPlan), load());
  }
  BarePage bare(desk, target_text);
  if (big) {
    typing_row("bare WebKitGTK text box holding the same 1 MB", type_into(s.d(), bare.window(), kTextPlan), load());
  } else {
    typing_row("bare WebKitGTK title box", type_into(s.d(), bare.window(), kTitlePlan), load());
    typing_row("bare WebKitGTK text box", type_into(s.d(), bare.window(), kTextPlan), load());
  }
}

// Keys typed into the summoned popup's search box, the whole popup watched: the first
// 20 characters of `words` and 20 Backspaces 300 ms apart, then three bursts of the
// words and Backspaces at 15 ms a key, each from an empty query.
Typing type_into_popup(Session& s, const std::string& words) {
  std::vector<KeySym> keys;
  for (char c : words.substr(0, 20)) keys.push_back(c == ' ' ? XK_space : static_cast<KeySym>(c));
  for (int i = 0; i < 20; ++i) keys.push_back(XK_BackSpace);
  std::vector<KeySym> many;
  for (char c : words) many.push_back(c == ' ' ? XK_space : static_cast<KeySym>(c));
  while (many.size() < 60) many.push_back(XK_BackSpace);

  s.summon_and_settle();
  XWindowAttributes a{};
  XGetWindowAttributes(s.d(), s.popup(), &a);
  Watch watch(s.d(), s.popup(), Area{0, 0, a.width, a.height});
  Typing t;
  keys_apart(s.d(), watch, keys, [](int) { return milliseconds(300); }, t);
  for (int b = 0; b < 3; ++b) {
    std::this_thread::sleep_for(seconds(2));
    // Back to an empty query between bursts.
    for (int i = 0; i < 60; ++i) send_key(s.d(), XK_BackSpace);
    std::this_thread::sleep_for(seconds(3));
    burst(s.d(), watch, many, milliseconds(15), t);
  }
  return t;
}

// The popup's search box with one 1 MB prompt in the library, or 1 MB on the clipboard.
void typing_popup(Desktop& desk, bool clipboard) {
  prompts = 0;
  const std::string big = megabyte_text();
  Home home;
  write_steady_caret(home.folder() / "config");
  home.write_large_library(desk, clipboard ? std::string(kTargetText) : big);
  Session s(desk, home);
  s.start();
  std::unique_ptr<HelperProcess> owner;
  const fs::path clip = home.folder() / "clipboard.txt";
  if (clipboard) {
    std::ofstream(clip, std::ios::binary) << big;
    // xclip in the foreground owns the clipboard until it is ended.
    owner = std::make_unique<HelperProcess>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-i", clip.string()});
    started.push_back(owner->pid());
    std::this_thread::sleep_for(milliseconds(500));
  }
  // Words of the long prompt, typed and taken back: every key changes the query.
  const std::string at_load = load();
  const Typing t = type_into_popup(s, "quick brown fox jumps over the lazy dog");
  typing_row(clipboard ? "popup search, 1 MB of text on the clipboard" : "popup search, one 1 MB prompt in the library", t,
             at_load);
  if (owner) std::erase(started, owner->pid());
  s.key(XK_Escape);
  s.activate_client();

  BarePage bare(desk, kTargetText);
  TypingPlan plan = kTitlePlan;
  typing_row("bare WebKitGTK title box (the search box's yardstick)", type_into(s.d(), bare.window(), plan), load());
}

// A field typed into over the built-in prompts, then over them and `added` more
// (--prompts, padded to --prompt-bytes), then the bare title box, in one run: `type`
// types into the program's field and gives the keys' times.
void typing_over_libraries(Desktop& desk, int added, const std::string& where, const std::string& yardstick,
                           const std::function<Typing(Session&, pid_t)>& type) {
  for (const int n : {0, added}) {
    prompts = n;
    Home home;
    write_steady_caret(home.folder() / "config");
    home.write_large_library(desk);
    Session s(desk, home);
    const pid_t app = s.start();
    const std::string at_load = load();
    const Typing t = type(s, app);
    typing_row(where + ", " + library_text() + (n && prompt_bytes ? " of " + std::to_string(prompt_bytes) + " bytes" : ""),
               t, at_load);
  }
  BarePage bare(desk, kTargetText);
  typing_row("bare WebKitGTK title box (" + yardstick + ")", type_into(desk.x->display(), bare.window(), kTitlePlan),
             load());
}

// The popup's search box. The words are in every generated prompt's text, so each key
// ranks the whole library.
void typing_popup_library(Desktop& desk, int added) {
  typing_over_libraries(desk, added, "popup search", "the search box's yardstick", [](Session& s, pid_t) {
    const Typing t = type_into_popup(s, "what could break most likely first");
    s.key(XK_Escape);
    s.activate_client();
    return t;
  });
}

// Keys typed into the manager's sidebar filter (the manager opened on "Bench target"),
// watching the sidebar below the filter box: its status line and the tree. Each key
// changes what the tree draws while every generated prompt matches: "prompt" and "on"
// are in every generated title, whose rows mark the typed word, and the last Backspace
// of a word ends the filter. 28 keys 300 ms apart, then three bursts of "prompt" and
// six Backspaces five times over, 60 keys at 15 ms a key.
Typing type_into_filter(Display* d, Window manager) {
  // The filter box at the top of the sidebar (280 pixels wide in the 1000-pixel window).
  constexpr int kFilterX = 100, kFilterY = 22, kSidebarWidth = 276, kBelowFilter = 40;
  click(d, manager, kFilterX, kFilterY);
  // The pointer rests on the editor's empty lower part: the filter box's tooltip would
  // show over the watched sidebar a while after the click.
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, manager, DefaultRootWindow(d), 700, 700, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(milliseconds(500));
  XWindowAttributes a{};
  XGetWindowAttributes(d, manager, &a);
  Watch watch(d, manager, Area{0, kBelowFilter, kSidebarWidth, a.height - kBelowFilter});
  const auto word = [](std::vector<KeySym>& keys, const std::string& w) {
    for (char c : w) keys.push_back(static_cast<KeySym>(c));
    keys.insert(keys.end(), w.size(), XK_BackSpace);
  };
  std::vector<KeySym> keys;
  word(keys, "prompt");
  word(keys, "on");
  word(keys, "prompt");
  std::vector<KeySym> many;
  for (int i = 0; i < 5; ++i) word(many, "prompt");
  Typing t;
  keys_apart(d, watch, keys, [](int) { return milliseconds(300); }, t);
  for (int b = 0; b < 3; ++b) {
    std::this_thread::sleep_for(seconds(3));
    burst(d, watch, many, milliseconds(15), t);
  }
  return t;
}

// The manager's sidebar filter, the manager opened on "Bench target"; with each
// library, the opening and the filter's first key beside the keys after it, and after
// them the bare program's window from its start to its page loaded.
void typing_manager_library(Desktop& desk, int added) {
  typing_over_libraries(desk, added, "manager sidebar filter", "the filter box's yardstick", [&desk](Session& s, pid_t app) {
    Opening opening;
    const Window manager = open_editor_on_target(desk, s, app, &opening);
    const std::string at_load = load();
    const Typing t = type_into_filter(s.d(), manager);
    const std::vector<double> after(t.per_key.begin() + (t.per_key.empty() ? 0 : 1), t.per_key.end());
    const double first = t.per_key.empty() ? 0 : t.per_key.front(), rest = stats(after).median;
    std::fprintf(rows, "| manager opened, %s | window shown %.0f ms | sidebar rows drawn %.0f ms, settled %.0f ms | first filter key %.1f ms, keys after it %.1f ms (%.2f x) | %s |\n",
                 library_text().c_str(), opening.shown, opening.rows, opening.settled, first, rest, rest > 0 ? first / rest : 0.0,
                 at_load.c_str());
    return t;
  });
  const auto started = Clock::now();
  HelperProcess bare({VELLUMO_BARE_WEBKIT, "1", "--never"});
  if (!bare.wait_for("READY", kDeadline)) fail("the bare WebKitGTK program never got ready");
  std::fprintf(rows, "| bare WebKitGTK window, start to page loaded | %.0f ms | | | %s |\n", ms(Clock::now() - started),
               load().c_str());
}

// program_bench typing [--only built-in|1000|10000|big|save|popup|clipboard|popup-library|manager-library]
void bench_typing(Desktop& desk, const std::string& only) {
  const int added = prompts;  // the cases below set their own library sizes
  std::fprintf(rows, "| where | per key, keys 300 ms apart, to the first change: median (p90) | to the last change before the next key: median (p90) | 60 keys at 15 ms a key: last change after the last key, median (min-max) | keys, bursts | load (1, 5, 15 min) |\n|---|---|---|---|---|---|\n");
  if (only.empty() || only == "built-in") typing_editor(desk, 0, "");
  if (only.empty() || only == "1000") typing_editor(desk, 1000, "");
  if (only.empty() || only == "10000") typing_editor(desk, 10000, "");
  if (only.empty() || only == "save") typing_editor(desk, 10000, "save");
  if (only.empty() || only == "big") typing_editor(desk, 0, "big");
  if (only.empty() || only == "popup") typing_popup(desk, false);
  if (only.empty() || only == "clipboard") typing_popup(desk, true);
  if (only.empty() || only == "popup-library") typing_popup_library(desk, added);
  if (only.empty() || only == "manager-library") typing_manager_library(desk, added);
}

// ---------------------------------------------------------------------------------
// PNGs of each window, cropped to it, from a first start on the built-in library.
void save_region(const fs::path& file, int x, int y, int w, int h) {
  const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  if (XvfbSession::run({"import", "-window", "root", "-crop", crop, "+repage", file.string()}) != 0)
    fail("import could not write " + file.string());
  std::fprintf(rows, "wrote %s\n", file.c_str());
}

void save_window(Desktop& desk, const fs::path& file, Window w, int margin = 0) {
  const auto [x, y] = desk.x->root_position(w);
  XWindowAttributes a{};
  XGetWindowAttributes(desk.x->display(), w, &a);
  save_region(file, std::max(0, x - margin), std::max(0, y - margin), a.width + 2 * margin, a.height + 2 * margin);
}

void take_screenshots(Desktop& desk, const fs::path& out) {
  fs::create_directories(out);
  Home home;
  Session s(desk, home);
  const pid_t app = s.start();

  // The popup over the other program, summoned with the pointer on it.
  s.activate_client();
  s.summon_until_shown();
  if (!settled_look(s.d(), s.popup())) fail("the popup never settled");
  {
    const auto [cx, cy] = desk.x->root_position(s.client());
    const auto [px, py] = desk.x->root_position(s.popup());
    XWindowAttributes a{};
    XGetWindowAttributes(s.d(), s.popup(), &a);
    const int left = std::max(0, std::min(cx, px) - 30), top = std::max(0, std::min(cy, py) - 40);
    save_region(out / "popup.png", left, top, px + a.width + 30 - left, py + a.height + 30 - top);
  }

  // A prompt that asks for a value: its fill-in form.
  s.type("curate");
  settled_look(s.d(), s.popup());
  s.key(XK_Return);
  if (!settled_look(s.d(), s.popup())) fail("the fill-in form never settled");
  save_window(desk, out / "fill-in.png", s.popup());
  s.key(XK_Escape);
  s.key(XK_Escape);
  s.activate_client();

  // The manager, as a second launch shows it.
  if (home.wait_exit(home.start(program_path(), {})) != 0) fail("the second launch failed");
  Window manager = 0;
  if (!XInspector::wait_for(
          [&] { return (manager = desk.x->find("main", app)) != 0 && desk.x->viewable(manager); }, kDeadline))
    fail("the manager did not show");
  if (!settled_look(s.d(), manager)) fail("the manager never settled");
  save_window(desk, out / "manager.png", manager);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: program_bench summon|summon-changed|paste|start|memory|typing|screenshots DIR [--runs N] [--cycles N] [--prompts N] [--only CASE]\n");
    return 2;
  }
  const std::string what = argv[1];
  int runs = 0, cycles = 1000;
  bool prompts_given = false;
  fs::path out;
  std::string only;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--cycles" && i + 1 < argc) cycles = std::atoi(argv[++i]);
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--prompt-bytes" && i + 1 < argc) prompt_bytes = static_cast<std::size_t>(std::atoi(argv[++i]));
    else if (a == "--prompts" && i + 1 < argc) {
      prompts = std::atoi(argv[++i]);
      prompts_given = true;
    }
    else out = a;
  }
  rows = fdopen(dup(STDOUT_FILENO), "w");
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // Static: a failure's exit still ends the display, the bus and their programs.
  static Desktop desk;
  desk.check();
  if (what == "summon") bench_summon(desk, runs ? runs : 20);
  else if (what == "summon-changed") bench_summon(desk, runs ? runs : 20, true);
  else if (what == "paste") bench_paste(desk, runs ? runs : 20);
  else if (what == "start") bench_start(desk, runs ? runs : 10);
  else if (what == "memory" && prompts_given) bench_memory(desk, cycles);
  else if (what == "memory") {
    // The program's own overhead first, on the library a first start has; then the
    // same with a large library, whose records the program and its page hold as well.
    prompts = 0;
    bench_memory(desk, cycles);
    prompts = 10000;
    bench_memory(desk, cycles);
  }
  else if (what == "screenshots" && !out.empty()) take_screenshots(desk, out);
  else if (what == "typing") bench_typing(desk, only);
  else {
    std::fprintf(stderr, "program_bench: unknown benchmark %s\n", what.c_str());
    return 2;
  }
  return 0;
}
