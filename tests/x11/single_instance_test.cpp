// One instance per user through the runtime folder's socket: a later launch hands
// its message over and ends; nothing of another user's is trusted; messages are
// bounded.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/log.hpp"
#include "platform/x11/socket_single_instance.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;
namespace fs = std::filesystem;

constexpr const char* kId = "app.vellumo.test";
constexpr uid_t kOtherUser = 65534;  // nobody

class X11SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vellumo-runtime-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    runtime_ = pattern;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(runtime_, ec);
  }

  fs::path folder() const { return runtime_ / kId; }
  fs::path socket_path() const { return folder() / SocketSingleInstance::kSocketName; }

  // A listening socket at the instance path, as a first process would have.
  static int listen_at(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) return -1;
    return fd;
  }

  // Holds the instance lock as a running first process does.
  int hold_lock() const {
    fs::create_directories(folder());
    chmod(folder().c_str(), 0700);
    const int fd = open((folder() / SocketSingleInstance::kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  }

  fs::path runtime_;
};

// `vellumo --quit`'s way in: with nothing running nothing is sent and nothing claimed
// (the next launch becomes the first instance); with a process running, the message
// reaches it and the call returns once that process has let the identifier go, or
// says that it still runs when it has not by the end of the wait.
TEST_F(X11SingleInstance, MessageRunningNeverClaimsAndWaitsForTheRunningProcessToEnd) {
  SocketSingleInstance asker("Vellumo", nullptr);
  auto none = asker.message_running(kId, "quit", 5000ms);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->copy, RunningCopy::NotRunning);
  EXPECT_FALSE(fs::exists(socket_path()));

  for (const bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "the running process ends" : "the running process goes on");
    GMainContext* context = g_main_context_new();
    std::string received;
    {
      SocketSingleInstance first("Vellumo", context);
      // A process that quits when the message comes lets the identifier go.
      ASSERT_EQ(first.claim(kId, "", [&](std::string m) {
        received = std::move(m);
        if (ends) first.release();
      }),
                InstanceRole::First);
      std::atomic<bool> stop{false};
      std::thread loop([&] {
        while (!stop) g_main_context_iteration(context, TRUE);
      });
      auto sent = asker.message_running(kId, std::string("\0quit", 5), ends ? 5000ms : 300ms);
      stop = true;
      g_main_context_wakeup(context);
      loop.join();
      ASSERT_TRUE(sent) << sent.error();
      EXPECT_EQ(sent->copy, ends ? RunningCopy::Ended : RunningCopy::StillRunning);
      EXPECT_EQ(received, std::string("\0quit", 5));
      if (ends) {
        // It returned after the identifier was let go: a launch now is the first instance.
        SocketSingleInstance next("Vellumo", nullptr);
        EXPECT_EQ(next.claim(kId, "", [](std::string) {}), InstanceRole::First);
      }
    }
    g_main_context_unref(context);
  }
}

// A running process that takes the request and answers it (a quit refused) lets the
// waiting caller go with the answer at once, long before its wait is over.
TEST_F(X11SingleInstance, MessageRunningReturnsTheRunningProcesssAnswerAsSoonAsItComes) {
  GMainContext* context = g_main_context_new();
  {
    SocketSingleInstance first("Vellumo", context);
    ASSERT_EQ(first.claim(kId, "", [&](std::string) {
      first.answer_waiting(first.message_caller(), "didn't quit: an edit couldn't be saved");
    }),
              InstanceRole::First);
    std::atomic<bool> stop{false};
    std::thread loop([&] {
      while (!stop) g_main_context_iteration(context, TRUE);
    });
    SocketSingleInstance asker("Vellumo", nullptr);
    const auto started = std::chrono::steady_clock::now();
    auto sent = asker.message_running(kId, std::string("\0quit", 5), 30000ms);
    const auto took = std::chrono::steady_clock::now() - started;
    stop = true;
    g_main_context_wakeup(context);
    loop.join();
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->copy, RunningCopy::Answered);
    EXPECT_EQ(sent->answer, "didn't quit: an edit couldn't be saved");
    EXPECT_LT(took, 10s);
  }
  g_main_context_unref(context);
}

// Two `vellumo --quit`s wait at once. The first one's quit is called off (an edit that
// couldn't be saved) only once the second has arrived, whose quit then goes through
// (the edit saved): each hears the outcome of its own request, the refusal going to
// the first alone.
TEST_F(X11SingleInstance, EachWaitingCallerGetsTheAnswerToItsOwnMessage) {
  GMainContext* context = g_main_context_new();
  {
    SocketSingleInstance first("Vellumo", context);
    std::vector<std::uint64_t> callers;  // the loop's thread only
    std::atomic<int> delivered{0};
    ASSERT_EQ(first.claim(kId, "", [&](std::string) {
      callers.push_back(first.message_caller());
      if (callers.size() == 2) first.answer_waiting(callers[0], "didn't quit: an edit couldn't be saved");
      ++delivered;
    }),
              InstanceRole::First);
    std::atomic<bool> stop{false};
    std::thread loop([&] {
      while (!stop) g_main_context_iteration(context, TRUE);
    });
    const auto delivered_by = [&](int count) {
      const auto by = std::chrono::steady_clock::now() + 60s;
      while (delivered < count && std::chrono::steady_clock::now() < by) std::this_thread::sleep_for(5ms);
      return delivered.load();
    };
    SocketSingleInstance refused("Vellumo", nullptr);
    SocketSingleInstance ended("Vellumo", nullptr);
    std::expected<RunningReply, std::string> refused_reply = std::unexpected(std::string("not asked"));
    std::expected<RunningReply, std::string> ended_reply = std::unexpected(std::string("not asked"));
    std::thread asking([&] { refused_reply = refused.message_running(kId, std::string("\0quit", 5), 60000ms); });
    EXPECT_EQ(delivered_by(1), 1);
    std::thread ending([&] { ended_reply = ended.message_running(kId, std::string("\0quit", 5), 60000ms); });
    EXPECT_EQ(delivered_by(2), 2);
    // The refused launch has its answer while the other still waits; then the
    // process ends.
    asking.join();
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          static_cast<SocketSingleInstance*>(data)->release();
          return G_SOURCE_REMOVE;
        },
        &first);
    ending.join();
    stop = true;
    g_main_context_wakeup(context);
    loop.join();
    ASSERT_TRUE(refused_reply) << refused_reply.error();
    EXPECT_EQ(refused_reply->copy, RunningCopy::Answered);
    EXPECT_EQ(refused_reply->answer, "didn't quit: an edit couldn't be saved");
    ASSERT_TRUE(ended_reply) << ended_reply.error();
    EXPECT_EQ(ended_reply->copy, RunningCopy::Ended);
    EXPECT_TRUE(ended_reply->answer.empty());
  }
  g_main_context_unref(context);
}

TEST_F(X11SingleInstance, ASecondLaunchHandsItsArgumentsOverAndEndsWithZero) {
  SocketSingleInstance first("Vellumo", nullptr);
  std::vector<std::string> messages;
  ASSERT_EQ(first.claim(kId, "", [&](std::string m) { messages.push_back(std::move(m)); }), InstanceRole::First);

  struct stat st{};
  ASSERT_EQ(lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  HelperProcess second({VELLUMO_X11_INSTANCE_PROBE, kId, "--hidden", "two words", "ü|x"});
  ASSERT_TRUE(pump_until(g_main_context_default(), [&] { return !messages.empty(); }, 10s));
  EXPECT_EQ(second.wait_exit(10s), 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"--hidden\ntwo words\nü|x"}));
}

TEST_F(X11SingleInstance, ASocketLeftByAnEndedFirstProcessIsTakenOver) {
  fs::create_directories(folder());
  chmod(folder().c_str(), 0755);  // loose: made private again
  close(listen_at(socket_path()));  // bound, never unlinked: as after a crash

  {
    SocketSingleInstance first("Vellumo", nullptr);
    ASSERT_EQ(first.claim(kId, "", [](std::string) {}), InstanceRole::First);
    struct stat st{};
    ASSERT_EQ(lstat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(socket_path())) << "the first process removes its socket when it ends";
  SocketSingleInstance next("Vellumo", nullptr);
  EXPECT_EQ(next.claim(kId, "", [](std::string) {}), InstanceRole::First);
}

// A process that gives the identifier up lets the next launch take it.
TEST_F(X11SingleInstance, AReleasedIdentifierIsTakenByTheNextLaunch) {
  SocketSingleInstance first("Vellumo", nullptr);
  ASSERT_EQ(first.claim(kId, "", [](std::string) {}), InstanceRole::First);
  first.release();
  EXPECT_FALSE(fs::exists(socket_path()));
  SocketSingleInstance next("Vellumo", nullptr);
  EXPECT_EQ(next.claim(kId, "", [](std::string) {}), InstanceRole::First);
  first.release();
  EXPECT_TRUE(fs::exists(socket_path())) << "a second release leaves the next launch's socket alone";
}

// An update's new executable takes the identifier over from the running one without
// it ever being free: a `--quit` asked in between waits and reaches the process that
// takes launches next, the new one, or the old one again when the new one did not
// start; it returns once the one that took it has ended. The new process is played
// here by a second object given copies of the handed-on descriptors, as a process
// started with them inherits them.
TEST_F(X11SingleInstance, AQuitAskedWhileTheIdentifierIsHandedOnReachesTheNextHolder) {
  for (const bool new_one_starts : {true, false}) {
    SCOPED_TRACE(new_one_starts ? "the new process starts" : "the new process does not start");
    std::vector<std::string> old_heard, new_heard;
    auto old = std::make_unique<SocketSingleInstance>("Vellumo", nullptr);
    ASSERT_EQ(old->claim(kId, "", [&](std::string m) { old_heard.push_back(std::move(m)); }), InstanceRole::First);
    const Succession succession = old->hand_on();
    ASSERT_EQ(succession.descriptors.size(), 2u);
    const int lock = dup(succession.descriptors[0]);
    const int listener = dup(succession.descriptors[1]);
    const std::string named = succession.environment.substr(0, succession.environment.find('='));
    setenv(named.c_str(), (std::to_string(lock) + "," + std::to_string(listener)).c_str(), 1);

    std::expected<RunningReply, std::string> asked = std::unexpected(std::string("not asked"));
    std::jthread quit([&] { asked = SocketSingleInstance("Vellumo", nullptr).message_running(kId, "quit", 20s); });
    // The quit has connected while neither process takes launches.
    pollfd pending{succession.descriptors[1], POLLIN, 0};
    ASSERT_TRUE(poll(&pending, 1, 10000) == 1 && pending.revents == POLLIN) << "the quit never connected";

    std::unique_ptr<SocketSingleInstance> next;
    if (new_one_starts) {
      // The new process takes launches only once its start is done, which may take
      // longer than a plain launch waits for its message to be taken: the quit waits on.
      std::this_thread::sleep_for(SocketSingleInstance::kAnswerWait + 1s);
      next = std::make_unique<SocketSingleInstance>("Vellumo", nullptr);
      ASSERT_EQ(next->claim(kId, "", [&](std::string m) { new_heard.push_back(std::move(m)); }), InstanceRole::First);
      ASSERT_TRUE(pump_until(g_main_context_default(), [&] { return !new_heard.empty(); }, 10s));
      old.reset();  // the old process ends once the new one has started
      next.reset();  // and the new one quits
    } else {
      close(lock);
      close(listener);
      unsetenv(named.c_str());
      old->take_back();
      ASSERT_TRUE(pump_until(g_main_context_default(), [&] { return !old_heard.empty(); }, 10s));
      old.reset();  // the old process quits
    }
    quit.join();
    EXPECT_EQ(getenv(named.c_str()), nullptr);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_EQ(asked->copy, RunningCopy::Ended);
    EXPECT_EQ(new_heard, new_one_starts ? std::vector<std::string>{"quit"} : std::vector<std::string>{});
    EXPECT_EQ(old_heard, new_one_starts ? std::vector<std::string>{} : std::vector<std::string>{"quit"});
  }
}

TEST_F(X11SingleInstance, NothingOfAnotherUserIsTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files and processes of another user";

  {
    SCOPED_TRACE("the folder belongs to another user");
    fs::create_directories(folder());
    ASSERT_EQ(chown(folder().c_str(), kOtherUser, kOtherUser), 0);
    SocketSingleInstance instance("Vellumo", nullptr);
    auto role = instance.claim(kId, "hello", [](std::string) {});
    ASSERT_FALSE(role);
    EXPECT_NE(role.error().find("belongs to another user"), std::string::npos) << role.error();
    fs::remove_all(folder());
  }
  {
    SCOPED_TRACE("the socket file belongs to another user");
    const int lock = hold_lock();
    const int listener = listen_at(socket_path());
    ASSERT_EQ(chown(socket_path().c_str(), kOtherUser, kOtherUser), 0);
    SocketSingleInstance instance("Vellumo", nullptr);
    auto role = instance.claim(kId, "hello", [](std::string) {});
    ASSERT_FALSE(role);
    EXPECT_NE(role.error().find("belongs to another user"), std::string::npos) << role.error();
    close(listener);
    close(lock);
    fs::remove_all(folder());
  }
  {
    SCOPED_TRACE("the process behind the socket belongs to another user");
    const int lock = hold_lock();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      // Bound as our user, listening as another: SO_PEERCRED names the listener.
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, socket_path().c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
      if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
        _exit(1);
      if (listen(fd, 4) != 0) _exit(1);
      (void)!write(ready[1], "r", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    SocketSingleInstance instance("Vellumo", nullptr);
    auto role = instance.claim(kId, "hello", [](std::string) {});
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(role);
    EXPECT_NE(role.error().find("belongs to another user"), std::string::npos) << role.error();
    close(lock);
  }
}

TEST_F(X11SingleInstance, MessagesAreBoundedOnBothSides) {
  SocketSingleInstance first("Vellumo", nullptr);
  int delivered = 0;
  ASSERT_EQ(first.claim(kId, "", [&](std::string) { ++delivered; }), InstanceRole::First);

  // A later launch refuses to send more than the bound.
  SocketSingleInstance second("Vellumo", nullptr);
  auto role = second.claim(kId, std::string(kMaxInstanceMessage + 1, 'x'), [](std::string) {});
  ASSERT_FALSE(role);
  EXPECT_EQ(role.error(), "the launch message is too long to hand over");

  // The first refuses a caller that announces more, and sends it no confirmation.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path().c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::thread sender([fd] {
    const std::uint32_t length = kMaxInstanceMessage + 1;
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    frame += std::string(length, 'y');
    (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
  });
  char answer = 0;
  ssize_t got = -1;
  ASSERT_TRUE(pump_until(g_main_context_default(), [&] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    got = recv(fd, &answer, 1, 0);
    return true;
  }, 10s));
  sender.join();
  close(fd);
  EXPECT_EQ(got, 0) << "the connection is closed without a confirmation";
  EXPECT_EQ(delivered, 0);
}

// Silent connections by the thousand: the listener keeps a bounded number open,
// logs the drop once, and a real launch made after them still gets through at once
// (long before any silent caller's time runs out).
TEST_F(X11SingleInstance, AFloodOfSilentCallersNeitherExhaustsNorLocksOut) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
  if (limit.rlim_cur < 2300) GTEST_SKIP() << "needs room for 2,000 descriptors";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  std::vector<std::string> logged;
  auto previous = log::set_sink(
      [&](log::Level, std::string_view, std::string_view text) { logged.emplace_back(text); });
  SocketSingleInstance first("Vellumo", nullptr);
  std::vector<std::string> messages;
  ASSERT_EQ(first.claim(kId, "", [&](std::string m) { messages.push_back(std::move(m)); }), InstanceRole::First);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path().c_str());
  std::vector<int> silent;
  for (int i = 0; i < 2000; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // A full backlog refuses for the moment: let the listener accept, then again.
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      g_main_context_iteration(g_main_context_default(), FALSE);
    }
    silent.push_back(fd);
  }
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
  // Our descriptors: the 2,000 client ends and at most kMaxCallers accepted ones.
  const auto open_fds = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  EXPECT_LT(open_fds, 2000 + static_cast<long>(SocketSingleInstance::kMaxCallers) + 64);

  const auto start = std::chrono::steady_clock::now();
  HelperProcess second({VELLUMO_X11_INSTANCE_PROBE, kId, "--hidden"});
  ASSERT_TRUE(pump_until(g_main_context_default(), [&] { return !messages.empty(); }, 10s));
  const auto took = std::chrono::steady_clock::now() - start;
  RecordProperty("handover_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(second.wait_exit(10s), 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"--hidden"}));
  // Well under the silent callers' read limit: nobody waited for them to time out.
  EXPECT_LT(took, SocketSingleInstance::kReadLimit) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_EQ(logged, (std::vector<std::string>{"dropped a later launch: too many launches at once"}));

  for (int fd : silent) close(fd);
  log::set_sink(std::move(previous));
  setrlimit(RLIMIT_NOFILE, &saved);
}

// Without a runtime folder the socket lives in a private folder in the user's cache
// home, not under a name in /tmp that another user could take first.
TEST_F(X11SingleInstance, WithoutARuntimeFolderTheCacheHomeServes) {
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path cache = runtime_ / "cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(SocketSingleInstance::instance_folder(kId), cache / kId);
  {
    SocketSingleInstance first("Vellumo", nullptr);
    ASSERT_EQ(first.claim(kId, "", [](std::string) {}), InstanceRole::First);
    struct stat st{};
    ASSERT_EQ(lstat((cache / kId).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(cache / kId / SocketSingleInstance::kSocketName));
  }
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace vellumo::platform::x11
