#include "app/log_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "app_fixture.hpp"
#include "platform/sim/virtual_clock.hpp"

namespace vellumo::app::testing {
namespace {

TEST(LogLine, Layout) {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 2;
  EXPECT_EQ(log_line(t, platform::log::Level::Warn, "vellumo_lib", "couldn't follow the foreground window"),
            "[2025-03-07][09:05:02][WARN][vellumo_lib] couldn't follow the foreground window\n");
  t.tm_hour = 23;
  EXPECT_EQ(log_line(t, platform::log::Level::Error, "vellumo_lib::store", ""),
            "[2025-03-07][23:05:02][ERROR][vellumo_lib::store] \n");
}

// A name with a line break cannot forge a record of its own.
TEST(LogLine, ControlCharactersAreEscaped) {
  const std::tm t{};
  const std::string line = log_line(t, platform::log::Level::Warn, "t",
                                    "pack \"a\n[1900-01-00][00:00:00][ERROR][t] forged\r\t\x1b\x7f\" \xC3\xA9");
  EXPECT_TRUE(line.ends_with("] pack \"a\\n[1900-01-00][00:00:00][ERROR][t] forged\\r\\t\\x1b\\x7f\" \xC3\xA9\n"))
      << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = platform::log::set_sink({}); }
  void TearDown() override { platform::log::set_sink(std::move(previous_)); }

  fs::path file() const { return folder_ / "vellumo.log"; }
  std::uint64_t size() const { return fs::file_size(file()); }

  // One record of exactly `bytes` bytes, line end included.
  void write_record(std::size_t bytes) {
    const std::size_t prefix = std::string_view("[2025-03-07][09:05:02][WARN][t] ").size() + 1;
    platform::log::warn("t", std::string(bytes - prefix, 'x'));
  }

  TempFolder temp_{"vellumo-log"};
  const fs::path folder_ = temp_.path();
  platform::sim::VirtualClock clock_;
  platform::log::Sink previous_;
};

// Stamps are local time: the same instant reads differently in another zone.
TEST_F(LogFileTest, RecordsAreStampedInLocalTime) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "UTC-2", 1);
  ::tzset();
  ASSERT_TRUE(start_log_file(folder_, clock_));
  platform::log::error("vellumo_lib::paste", "couldn't save the popup size: disk full");
  old_tz ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(read_bytes(file()),
            "[2025-03-07][11:05:02][ERROR][vellumo_lib::paste] couldn't save the popup size: disk full\n");
  EXPECT_TRUE(log_file_started());
}

TEST_F(LogFileTest, TheFileIsTheUsersAlone) {
  write_bytes(file(), "older line\n");
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  ASSERT_TRUE(start_log_file(folder_, clock_));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  platform::log::warn("t", "next");
  EXPECT_TRUE(read_bytes(file()).starts_with("older line\n["));  // appended
}

TEST_F(LogFileTest, SizeRule) {
  // A file at the limit at start is begun anew before the first record.
  write_bytes(file(), std::string(kLogSizeLimit, 'o'));
  ASSERT_TRUE(start_log_file(folder_, clock_));
  EXPECT_EQ(size(), 0u);

  // Records fill the file up to the limit exactly ...
  write_record(kLogSizeLimit - 100);
  write_record(100);
  EXPECT_EQ(size(), kLogSizeLimit);
  // ... and the next one starts it afresh.
  write_record(60);
  EXPECT_EQ(size(), 60u);

  // A record larger than the limit is written whole into an empty file.
  write_record(kLogSizeLimit + 10);
  EXPECT_EQ(size(), kLogSizeLimit + 10);
  write_record(50);
  EXPECT_EQ(size(), 50u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(LogFileTest, AFileBelowTheLimitAtStartIsKept) {
  write_bytes(file(), std::string(kLogSizeLimit - 1, 'o'));
  ASSERT_TRUE(start_log_file(folder_, clock_));
  EXPECT_EQ(size(), kLogSizeLimit - 1);
}

// A link placed at the log's name is not followed (its target would be chmodded and
// emptied), and a FIFO there does not hang the start.
TEST_F(LogFileTest, OnlyARegularFileIsUsed) {
  const fs::path elsewhere = folder_ / "elsewhere";
  write_bytes(elsewhere, std::string(kLogSizeLimit, 'k'));
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
  fs::create_symlink(elsewhere, file());
  const auto linked = start_log_file(folder_, clock_);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), file().string() + ": " + std::strerror(ELOOP));
  EXPECT_EQ(fs::file_size(elsewhere), kLogSizeLimit);
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, static_cast<fs::perms>(0644));

  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(start_log_file(folder_, clock_));
}

TEST_F(LogFileTest, AnUnusableFolderIsAnError) {
  const auto started = start_log_file(folder_ / "missing", clock_);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), (folder_ / "missing" / "vellumo.log").string() + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace vellumo::app::testing
