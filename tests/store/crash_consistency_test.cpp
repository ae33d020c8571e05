// A process that saves the library over and over is killed at random moments; after
// every kill snippets.json must still read, and hold either the library whose save was
// under way or the one before it. Correctness does not depend on when the kill lands,
// only the coverage does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <random>

#include "store/library_store.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

constexpr int kKills = 300;
constexpr int kPrompts = 150;

// Version n of the library: every prompt carries n, and the texts are long enough that
// a write takes a while and a kill often lands inside it.
Library library_version(std::uint64_t n) {
  Library library;
  for (int i = 0; i < kPrompts; ++i) {
    Snippet s;
    s.id = "prompt-" + std::to_string(i);
    s.title = "Prompt " + std::to_string(i) + " of version " + std::to_string(n);
    s.text = std::string(200, static_cast<char>('a' + n % 26)) + "\n{clipboard}";
    s.tags = {"v" + std::to_string(n)};
    s.uses = n;
    library.push_back(std::move(s));
  }
  return library;
}

// Saves versions first, first + 1, ... forever, telling the parent each version before
// its save begins.
[[noreturn]] void saver(const fs::path& root, std::uint64_t first, int report) {
  state::AppState state;
  state::AppHandle app(state, root, platform::system_clock());
  for (std::uint64_t n = first;; ++n) {
    if (::write(report, &n, sizeof n) != sizeof n) ::_exit(2);
    if (!save_library(app, library_version(n))) ::_exit(3);
  }
}

TEST(CrashConsistency, KilledSaverLeavesTheOldOrTheNewLibrary) {
  TempFolder root;
  const fs::path file = root.path() / "app.vellumo.desktop" / "snippets.json";
  std::mt19937 random(20250307);
  std::optional<std::uint64_t> on_disk;  // the version the file held after the last kill
  std::uint64_t next = 1;

  for (int kill = 0; kill < kKills; ++kill) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      saver(root.path(), next, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);

    // Wait until the first save has begun, then let it run a random while.
    std::uint64_t reported = 0;
    ASSERT_EQ(::read(pipe_fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 2500)(random));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;

    std::uint64_t last = reported;
    while (::read(pipe_fds[0], &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported)) last = reported;
    ::close(pipe_fds[0]);

    // The save of `last` had begun; every save before it had finished.
    std::optional<std::uint64_t> found;
    if (fs::exists(file)) {
      auto library = deserialize_snippet_list(read_bytes(file));
      ASSERT_TRUE(library) << "kill " << kill << ": " << library.error();
      ASSERT_FALSE(library->empty());
      found = library->front().uses;
      ASSERT_EQ(*library, library_version(*found)) << "kill " << kill;
    }
    const std::optional<std::uint64_t> before = last > next ? std::optional(last - 1) : on_disk;
    ASSERT_TRUE(found == std::optional(last) || found == before)
        << "kill " << kill << ": file holds " << (found ? std::to_string(*found) : "nothing") << ", save of " << last
        << " was under way";
    on_disk = found;
    next = last + 1;
  }
}

}  // namespace
}  // namespace vellumo::store::testing
