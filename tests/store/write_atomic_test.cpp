/*
 * Proves that a file is replaced as a whole or not at all. The new bytes go to a temporary file
 * beside the target, are flushed and closed, and only then renamed over it. Tests script single
 * system calls to fail at a chosen step, then look at the returned error, the target's bytes and
 * the folder's entries. A refused rename may be tried again after a growing wait, which the
 * recording clock notes without sleeping; failures in earlier steps end the write at once.
 */
#include "store/write_atomic.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_calls.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

using std::chrono::milliseconds;
using Waits = std::vector<milliseconds>;

class WriteAtomicTest : public StoreTest {
 protected:
  fs::path target() const { return dir() / "config.json"; }
};

TEST_F(WriteAtomicTest, CreatesANewTargetWithMode0600AndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_atomic(target(), "new", clock));
  EXPECT_EQ(read_bytes(target()), "new");
  EXPECT_EQ(entries(dir()), std::vector<std::string>{"config.json"});
  struct stat st{};
  ASSERT_EQ(::stat(target().c_str(), &st), 0);
  // Only the owner may read or write the file, and the mode set on the temporary file survives the
  // rename.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(clock.waits.empty());
}

TEST_F(WriteAtomicTest, ReplacesAnExistingTargetAndReusesAStaleTemporaryFile) {
  write_bytes(target(), "old");
  // The leftover is longer than "new" on purpose: if its old content were kept, the tail would
  // show up in the target.
  write_bytes(temporary_path(target()), "left over from a crash, longer than the new content");
  ASSERT_TRUE(write_atomic(target(), "new", clock));
  EXPECT_EQ(read_bytes(target()), "new");
  EXPECT_EQ(entries(dir()), std::vector<std::string>{"config.json"});
}

TEST_F(WriteAtomicTest, TemporaryPathSitsBesideTheTarget) {
  // The suffix is added after the full name, not put in place of .json. Staying in the same folder
  // also keeps the rename within one file system, which it needs to be atomic.
  EXPECT_EQ(temporary_path("/d/config.json"), fs::path("/d/config.json.tmp"));
  EXPECT_EQ(temporary_path("snippets.json"), fs::path("snippets.json.tmp"));
}

// Rename outcomes scripted per attempt: 0 succeeds, an errno fails with it.
struct RetryCase {
  const char* name;
  std::vector<int> attempts;
  bool succeeds;
  Waits waits;
  const char* error;
};

// EBUSY, EACCES and EPERM are tried again, up to five attempts with waits of 20, 40, 80 and 160 ms
// between them and none after the last. Other codes end the write at once, even after a retry:
// busy, then no space gives one wait of 20. The error returned is that of the last attempt, so a
// busy start followed by refusals reports "Permission denied".
const RetryCase kRetries[] = {
    {"first try", {0}, true, {}, ""},
    {"busy twice, then done", {EBUSY, EBUSY, 0}, true, {milliseconds(20), milliseconds(40)}, ""},
    {"access denied, then done", {EACCES, 0}, true, {milliseconds(20)}, ""},
    {"not permitted four times, then done",
     {EPERM, EPERM, EPERM, EPERM, 0},
     true,
     {milliseconds(20), milliseconds(40), milliseconds(80), milliseconds(160)},
     ""},
    {"busy five times",
     {EBUSY, EBUSY, EBUSY, EBUSY, EBUSY},
     false,
     {milliseconds(20), milliseconds(40), milliseconds(80), milliseconds(160)},
     "Device or resource busy (os error 16)"},
    {"busy, then access denied to the end",
     {EBUSY, EACCES, EACCES, EACCES, EACCES},
     false,
     {milliseconds(20), milliseconds(40), milliseconds(80), milliseconds(160)},
     "Permission denied (os error 13)"},
    {"cross-device: not retried", {EXDEV}, false, {}, "Invalid cross-device link (os error 18)"},
    {"busy, then no space: ends there", {EBUSY, ENOSPC}, false, {milliseconds(20)}, "No space left on device (os error 28)"},
};

TEST_F(WriteAtomicTest, RenameRetryTable) {
  for (const auto& c : kRetries) {
    SCOPED_TRACE(c.name);
    write_bytes(target(), "old");
    // The clock is shared by all rows, so waits of the previous row must go first.
    clock.waits.clear();
    std::size_t attempt = 0;
    FileCalls calls = system_file_calls();
    calls.rename = [&](const char* from, const char* to) {
      // The checked access throws if more attempts are made than the row scripts, and the count
      // compared below catches fewer.
      int outcome = c.attempts.at(attempt++);
      if (outcome == 0) return ::rename(from, to);
      errno = outcome;
      return -1;
    };
    ScopedFileCalls scoped(calls);
    auto result = write_atomic(target(), "new", clock);
    EXPECT_EQ(attempt, c.attempts.size());
    EXPECT_EQ(clock.waits, c.waits);
    if (c.succeeds) {
      EXPECT_TRUE(result);
      EXPECT_EQ(read_bytes(target()), "new");
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(read_bytes(target()), "old");
    }
    // Holds for both outcomes: a successful rename uses the temporary file up, and a final failure
    // has to remove it.
    EXPECT_FALSE(has_temporary_file(dir()));
  }
}

TEST_F(WriteAtomicTest, AllRetriesTogetherWaitAtMost300Milliseconds) {
  ScopedFileCalls scoped(failing_writes(EBUSY));
  ASSERT_FALSE(write_atomic(target(), "x", clock));
  milliseconds total{};
  for (auto w : clock.waits) total += w;
  // The four waits add up: 20 + 40 + 80 + 160 = 300.
  EXPECT_EQ(total, milliseconds(300));
}

// A failing step before the rename: the target keeps its bytes, the temporary file is
// removed, and the step's own error comes back.
struct StepCase {
  const char* name;
  void (*script)(FileCalls&);
  const char* error;
};

// Each script replaces one call and leaves the rest real, so the steps before it truly happen and
// there is something to clean up. The texts are the system's own messages with their Linux error
// numbers.
const StepCase kSteps[] = {
    {"open refused",
     [](FileCalls& c) {
       c.open = [](const char*, int, mode_t) {
         errno = EMFILE;
         return -1;
       };
     },
     "Too many open files (os error 24)"},
    {"write fails",
     [](FileCalls& c) {
       c.write = [](int, const void*, size_t) -> ssize_t {
         errno = ENOSPC;
         return -1;
       };
     },
     "No space left on device (os error 28)"},
    {"write accepts nothing",
     [](FileCalls& c) { c.write = [](int, const void*, size_t) -> ssize_t { return 0; }; },
     "failed to write whole buffer"},
    {"flush fails",
     [](FileCalls& c) {
       c.fsync = [](int) {
         errno = EIO;
         return -1;
       };
     },
     "Input/output error (os error 5)"},
    {"close reports a late error",
     [](FileCalls& c) {
       // The descriptor is really closed first, so the test does not leak it; only the result is
       // turned into a failure. Such a late error matters because data may not have reached the
       // disk, so the rename must not follow.
       c.close = [](int fd) {
         ::close(fd);
         errno = EDQUOT;
         return -1;
       };
     },
     "Disk quota exceeded (os error 122)"},
};

TEST_F(WriteAtomicTest, FailingStepTable) {
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.name);
    write_bytes(target(), "old");
    FileCalls calls = system_file_calls();
    c.script(calls);
    bool renamed = false;
    // Installed after the script, so that no row can displace it. The flag tells a write that
    // stopped early from one that renamed and then failed.
    calls.rename = [&](const char* from, const char* to) {
      renamed = true;
      return ::rename(from, to);
    };
    {
      ScopedFileCalls scoped(calls);
      auto result = write_atomic(target(), "new content", clock);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_FALSE(renamed);
    EXPECT_EQ(read_bytes(target()), "old");
    EXPECT_EQ(entries(dir()), std::vector<std::string>{"config.json"});
  }
}

TEST_F(WriteAtomicTest, ShortAndInterruptedWritesAreCarriedOn) {
  int call = 0;
  FileCalls calls = system_file_calls();
  // With at most 3 bytes per call, the ten bytes take five calls: "012", an interruption, "345",
  // "678" and "9". After the interruption the write must go on from offset 3; starting over would
  // repeat bytes, and treating EINTR as an error would lose the file.
  calls.write = [&](int fd, const void* data, size_t size) -> ssize_t {
    if (++call == 2) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, std::min<size_t>(size, 3));
  };
  ScopedFileCalls scoped(calls);
  ASSERT_TRUE(write_atomic(target(), "0123456789", clock));
  EXPECT_EQ(read_bytes(target()), "0123456789");
}

TEST_F(WriteAtomicTest, RealFolderFailures) {
  // The temporary name is taken by a folder: opening it for writing fails.
  fs::create_directory(dir() / "snippets.json.tmp");
  auto blocked = write_atomic(dir() / "snippets.json", "[]", clock);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(dir() / "snippets.json"));

  // The target is a non-empty folder: the rename fails at once, not retried.
  fs::create_directories(dir() / "config.json" / "inside");
  auto over_folder = write_atomic(target(), "{}", clock);
  ASSERT_FALSE(over_folder);
  // This code is not among those tried again, since waiting would not turn a folder into a file.
  EXPECT_EQ(over_folder.error(), "Is a directory (os error 21)");
  // The list covers both failures so far, as the clock has not been reset between them.
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_FALSE(fs::exists(dir() / "config.json.tmp"));

  // The folder does not exist.
  auto no_folder = write_atomic(dir() / "missing" / "x.json", "{}", clock);
  ASSERT_FALSE(no_folder);
  // The parent folder is not created on demand; the caller has to provide it.
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

// A link placed at the temporary name is never written through: neither a symbolic
// link nor a hard link (which O_TRUNC would have emptied and filled).
TEST_F(WriteAtomicTest, ALinkAtTheTemporaryNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    void (*place)(const fs::path& existing, const fs::path& link);
  };
  const Case cases[] = {
      {"symbolic link", [](const fs::path& e, const fs::path& l) { fs::create_symlink(e, l); }},
      {"hard link", [](const fs::path& e, const fs::path& l) { fs::create_hard_link(e, l); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path elsewhere = root.path() / "elsewhere";
    write_bytes(elsewhere, "keep");
    // The first row leaves a finished target behind, so it is removed to let both rows start
    // without one.
    fs::remove(target());
    c.place(elsewhere, temporary_path(target()));
    ASSERT_TRUE(write_atomic(target(), "new", clock));
    EXPECT_EQ(read_bytes(elsewhere), "keep");
    EXPECT_EQ(read_bytes(target()), "new");
    // Placing the hard link raised the count to 2. Back at 1, the temporary name was unlinked, not
    // renamed onto the target, which would have left both names sharing one file.
    EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
    EXPECT_EQ(entries(dir()), std::vector<std::string>{"config.json"});
  }
}

}  // namespace
}  // namespace vellumo::store::testing
