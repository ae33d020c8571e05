// Handing links and folders to the desktop: xdg-open started with an argument
// vector (never a shell), and the file manager's D-Bus interface where one answers.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/log_capture.hpp"
#include "platform/x11/xdg_shell_open.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;
namespace fs = std::filesystem;

// An xdg-open first on PATH that reports its arguments through a FIFO.
class FakeXdgOpen {
 public:
  FakeXdgOpen() {
    char pattern[] = "/tmp/vellumo-xdg-XXXXXX";
    folder_ = mkdtemp(pattern);
    fifo_ = folder_ / "calls";
    mkfifo(fifo_.c_str(), 0600);
    const fs::path script = folder_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << fifo_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (folder_.string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeXdgOpen() {
    setenv("PATH", old_path_.c_str(), 1);
    close(reader_);
    fs::remove_all(folder_);
  }
  const fs::path& folder() const { return folder_; }

  // The arguments of the next call, as the program received them.
  std::optional<std::vector<std::string>> next_call(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string bytes;
    bool started = false;
    while (true) {
      pollfd p{reader_, POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(reader_, chunk, sizeof chunk);
      if (n > 0) {
        bytes.append(chunk, static_cast<std::size_t>(n));
        started = true;
        continue;
      }
      if (n == 0 && started) break;  // the writer is done
      if (n == 0) return std::nullopt;
    }
    // A FIFO whose writer has gone reads as ended from then on: open it anew for
    // the next call (whose writer waits for a reader).
    close(reader_);
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\0') {
        args.push_back(bytes.substr(start, i - start));
        start = i + 1;
      }
    return args;
  }

 private:
  fs::path folder_, fifo_;
  int reader_ = -1;
  std::string old_path_;
};

TEST(X11ShellOpen, LinksGoToXdgOpenAsOneArgumentNeverThroughAShell) {
  FakeXdgOpen xdg;
  const std::string link = "https://example.org/a b?q=1&r=$(touch /tmp/vellumo-pwned);x|y";
  ASSERT_TRUE(XdgShellOpen().shell_open(link));
  EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{link}));
  EXPECT_FALSE(fs::exists("/tmp/vellumo-pwned"));

  EXPECT_EQ(XdgShellOpen().shell_open("--help").error(), EINVAL) << "no text that reads as an option";
  EXPECT_EQ(XdgShellOpen().shell_open("").error(), EINVAL);
}

TEST(X11ShellOpen, AMissingXdgOpenIsTheStartsErrorNumber) {
  char pattern[] = "/tmp/vellumo-empty-XXXXXX";
  const std::string empty = mkdtemp(pattern);
  const std::string old_path = getenv("PATH");
  setenv("PATH", empty.c_str(), 1);
  auto opened = XdgShellOpen().shell_open("https://example.org/");
  setenv("PATH", old_path.c_str(), 1);
  fs::remove(empty);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), ENOENT);
}

// A file manager on the private bus that records what it was asked to show. A slow
// one holds its answers until told to give them.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address, bool slow = false) : slow_(slow) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait_for(lock, 10s, [this] { return ready_; });
  }
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool ready() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Gives the answers held so far, on the file manager's own thread.
  void answer_held() {
    g_main_context_invoke(
        context_,
        [](gpointer self) -> gboolean {
          auto* me = static_cast<FakeFileManager*>(self);
          std::lock_guard lock(me->mutex_);
          for (GDBusMethodInvocation* invocation : me->held_)
            g_dbus_method_invocation_return_value(invocation, nullptr);
          me->held_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";

  void run(const std::string& address) {
    GMainContext* context = context_ = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          std::string call = method;
          const gchar* uri;
          while (g_variant_iter_next(uris, "&s", &uri)) call += std::string(" ") + uri;
          g_variant_iter_free(uris);
          auto* me = static_cast<FakeFileManager*>(self);
          std::lock_guard lock(me->mutex_);
          me->calls_.push_back(call);
          if (me->slow_) {
            me->held_.push_back(invocation);
          } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      owned_ = reply != nullptr;
      ready_ = true;
    }
    if (reply) g_variant_unref(reply);
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const bool slow_;
  std::vector<GDBusMethodInvocation*> held_;
  GMainContext* context_ = nullptr;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<std::string> calls_;
};

std::string file_uri(const fs::path& path) {
  gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = text;
  g_free(text);
  return out;
}

// Runs the main loop until every question to the file manager has been settled.
bool settled(const XdgShellOpen& shell) {
  return pump_until(nullptr, [&] { return shell.in_flight() == 0; }, 10s);
}

// Whether a file manager answers or not is not logged: it is asked, and where none
// answers the folder goes to xdg-open.
TEST(X11ShellOpen, FoldersAndFilesAreShownByTheFileManagerElseOpenedWithXdgOpen) {
  PrivateBus bus;
  if (!bus.available()) GTEST_SKIP() << "no session bus could be started (dbus-daemon)";
  FakeXdgOpen xdg;
  const fs::path folder = xdg.folder() / "My Data";
  fs::create_directories(folder);
  const fs::path file = folder / "pack one.json";
  std::ofstream(file) << "{}";
  platform::testing::LogCapture log;
  XdgShellOpen shell;

  {
    SCOPED_TRACE("no file manager answers: the folder opens");
    ASSERT_TRUE(shell.open_folder(folder));
    ASSERT_TRUE(settled(shell));
    EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{folder.string()}));
    ASSERT_TRUE(shell.show_item(file));
    ASSERT_TRUE(settled(shell));
    EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{folder.string()}));
  }
  {
    SCOPED_TRACE("the file manager shows them");
    FakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.ready());
    ASSERT_TRUE(shell.open_folder(folder));
    ASSERT_TRUE(shell.show_item(file));
    ASSERT_TRUE(settled(shell));
    EXPECT_EQ(manager.calls(),
              (std::vector<std::string>{"ShowFolders " + file_uri(folder), "ShowItems " + file_uri(file)}));
    EXPECT_NE(manager.calls().back().find("pack%20one.json"), std::string::npos);
    // A link opened afterwards is the next thing xdg-open hears of: it was not started
    // for the folder or the file as well.
    const std::string marker = "https://example.org/after";
    ASSERT_TRUE(shell.shell_open(marker));
    EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{marker})) << "xdg-open is not started as well";
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Questions asked one after the other reach the file manager in that order, however
// long each one's connection takes to be made.
TEST(X11ShellOpen, QuestionsReachTheFileManagerInTheOrderAsked) {
  PrivateBus bus;
  if (!bus.available()) GTEST_SKIP() << "no session bus could be started (dbus-daemon)";
  FakeXdgOpen xdg;
  FakeFileManager manager(bus.address());
  ASSERT_TRUE(manager.ready());
  // A bound no busy machine reaches: this is about order, not time.
  XdgShellOpen shell(std::chrono::minutes(5));

  std::vector<std::string> asked;
  for (int i = 0; i < 8; ++i) {
    const fs::path folder = xdg.folder() / ("folder " + std::to_string(i));
    const fs::path file = folder / "pack.json";
    fs::create_directories(folder);
    std::ofstream(file) << "{}";
    if (i % 2 == 0) {
      ASSERT_TRUE(shell.open_folder(folder));
      asked.push_back("ShowFolders " + file_uri(folder));
    } else {
      ASSERT_TRUE(shell.show_item(file));
      asked.push_back("ShowItems " + file_uri(file));
    }
  }
  ASSERT_TRUE(settled(shell));
  EXPECT_EQ(manager.calls(), asked);
}

// A bus that takes the connection and never finishes authenticating it.
class StuckBus {
 public:
  StuckBus() {
    char pattern[] = "/tmp/vellumo-stuck-bus-XXXXXX";
    folder_ = mkdtemp(pattern);
    const fs::path path = folder_ / "bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Listening, never accepting: connections wait in the backlog, unanswered.
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 16) == 0;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path.string()).c_str(), 1);
  }
  ~StuckBus() {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    close(fd_);
    fs::remove_all(folder_);
  }
  bool listening() const { return listening_; }

 private:
  fs::path folder_;
  int fd_ = -1;
  bool listening_ = false;
};

// Where a question goes unanswered: a bus that never finishes the connection, or a
// file manager on a private bus that holds its answers.
struct Unanswered {
  explicit Unanswered(bool file_manager) {
    if (!file_manager) {
      stuck.emplace();
      return;
    }
    bus.emplace();
    if (bus->available()) manager.emplace(bus->address(), /*slow=*/true);
  }
  bool no_bus() const { return bus && !bus->available(); }
  bool ready() { return manager ? manager->ready() : stuck && stuck->listening(); }

  std::optional<PrivateBus> bus;
  std::optional<FakeFileManager> manager;
  std::optional<StuckBus> stuck;
};

constexpr Millis kBound{300};
// A bound the file manager's fake is sure to see a question within, however busy the
// machine: a test that needs the question to have reached it before the bound passes.
constexpr Millis kReachBound{5000};

// Runs the main loop until a timer has fired that comes `bound` and a short margin
// after `asked`: whatever the deadline of a question asked then would have started
// by then has been started.
void pump_past_the_bound(std::chrono::steady_clock::time_point asked, Millis bound = kBound) {
  const auto left = std::chrono::ceil<Millis>(asked + bound + kBound - std::chrono::steady_clock::now());
  bool fired = false;
  g_timeout_add(
      static_cast<guint>(std::max<Millis::rep>(left.count(), 0)),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  while (!fired) g_main_context_iteration(nullptr, TRUE);
}

// Runs `body` beside a fake xdg-open twice: once with a bus that never finishes the
// connection, once with a file manager that holds its answer (then given to `body`).
template <typename Body>
void in_each_silence(Body body) {
  for (const bool file_manager : {false, true}) {
    SCOPED_TRACE(file_manager ? "the file manager holds its answer" : "the bus never answers");
    FakeXdgOpen xdg;
    Unanswered silence(file_manager);
    if (silence.no_bus()) GTEST_SKIP() << "no session bus could be started (dbus-daemon)";
    ASSERT_TRUE(silence.ready());
    body(xdg, silence.manager);
  }
}

// Whether the bus never finishes the connection or the file manager never answers,
// xdg-open stands in once the bound has passed since the question was asked.
TEST(X11ShellOpen, AQuestionNobodyAnswersGetsXdgOpenAfterTheBound) {
  in_each_silence([](FakeXdgOpen& xdg, std::optional<FakeFileManager>& manager) {
    XdgShellOpen shell(kBound);

    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell.show_item(xdg.folder() / "pack.json"));
    EXPECT_EQ(shell.in_flight(), 1u);
    ASSERT_TRUE(settled(shell)) << "the question was never given up";
    EXPECT_GE(std::chrono::steady_clock::now() - asked, kBound);
    EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{xdg.folder().string()}));
    if (manager) {
      EXPECT_EQ(manager->calls(), std::vector<std::string>{"ShowItems " + file_uri(xdg.folder() / "pack.json")});
      manager->answer_held();  // too late: taken by nobody
    }
  });
}

// The service goes (the program is ending) while questions are on their way, one
// waiting for its connection or its answer and one queued behind it: nothing is
// started for them, not even once their bound has passed.
TEST(X11ShellOpen, DestroyedMidRequestItStartsNothing) {
  in_each_silence([](FakeXdgOpen& xdg, std::optional<FakeFileManager>& manager) {
    // The service must go before the bound passes: where the first question has to
    // reach the file manager first, the bound leaves room for that on a busy machine.
    const Millis bound = manager ? kReachBound : kBound;
    const auto asked = std::chrono::steady_clock::now();
    {
      XdgShellOpen shell(bound);
      ASSERT_TRUE(shell.open_folder(xdg.folder()));
      ASSERT_TRUE(shell.show_item(xdg.folder() / "pack.json"));
      if (manager) {
        const auto left = std::chrono::floor<Millis>(asked + bound - std::chrono::steady_clock::now());
        ASSERT_TRUE(pump_until(nullptr, [&] { return !manager->calls().empty(); }, left))
            << "the file manager never saw the question within the bound";
      }
    }
    pump_past_the_bound(asked, bound);
    if (manager) manager->answer_held();
    // A link opened now is the next thing xdg-open hears of.
    const std::string marker = "https://example.org/after";
    ASSERT_TRUE(XdgShellOpen().shell_open(marker));
    EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{marker})) << "xdg-open was started for a question";
  });
}

// A file manager that takes its time holds nothing up: the call returns with the
// question unanswered, and the answer, when it comes, is taken without xdg-open.
TEST(X11ShellOpen, ASlowFileManagerHoldsUpNothing) {
  PrivateBus bus;
  if (!bus.available()) GTEST_SKIP() << "no session bus could be started (dbus-daemon)";
  FakeXdgOpen xdg;
  FakeFileManager manager(bus.address(), /*slow=*/true);
  ASSERT_TRUE(manager.ready());
  XdgShellOpen shell;

  ASSERT_TRUE(shell.open_folder(xdg.folder()));
  EXPECT_EQ(shell.in_flight(), 1u);
  ASSERT_TRUE(pump_until(nullptr, [&] { return manager.calls().size() == 1; }, 10s));
  manager.answer_held();
  ASSERT_TRUE(settled(shell));
  EXPECT_EQ(manager.calls(), std::vector<std::string>{"ShowFolders " + file_uri(xdg.folder())});
  const std::string marker = "https://example.org/after";
  ASSERT_TRUE(shell.shell_open(marker));
  EXPECT_EQ(xdg.next_call(5s), (std::vector<std::string>{marker})) << "xdg-open is not started as well";
}

}  // namespace
}  // namespace vellumo::platform::x11
