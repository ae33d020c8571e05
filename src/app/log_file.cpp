#include "app/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/system_error.hpp"
#include "platform/unique_fd.hpp"

namespace vellumo::app {
namespace {

std::atomic<bool>& started() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Owns the open file; the log's own mutex serialises every call into it.
class LogFileSink {
 public:
  LogFileSink(platform::UniqueFd fd, platform::Clock& clock) : fd_(std::move(fd)), clock_(&clock) {}

  void write(platform::log::Level level, std::string_view target, std::string_view text) {
    const std::time_t t = std::chrono::system_clock::to_time_t(clock_->wall_now());
    std::tm local{};
    localtime_r(&t, &local);
    const std::string line = log_line(local, level, target, text);
    make_room(line.size());
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere left to report a failing log
      done += static_cast<std::size_t>(n);
    }
  }

  // Begins the file anew when it is not empty and the record would take it past the
  // limit. The descriptor appends, so writes after the truncation start at 0.
  void make_room(std::uint64_t record_size) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > 0 && size + record_size > kLogSizeLimit) (void)::ftruncate(fd_.get(), 0);
  }

  // At start: a file at or over the limit is begun anew before the first record.
  void trim_at_start() {
    struct stat st {};
    if (::fstat(fd_.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kLogSizeLimit)
      (void)::ftruncate(fd_.get(), 0);
  }

 private:
  platform::UniqueFd fd_;
  platform::Clock* clock_;
};

// A name in a record (a pack's, a file's) is the user's text: a line break in it
// would forge a record of its own, so control characters are written as escapes.
void append_escaped(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      line += escape;
    }
  }
}

}  // namespace

std::string log_line(const std::tm& local, platform::log::Level level, std::string_view target, std::string_view text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line = stamp;
  line += '[';
  line += platform::log::level_name(level);
  line += "][";
  line += target;
  line += "] ";
  append_escaped(line, text);
  line += '\n';
  return line;
}

std::expected<void, std::string> start_log_file(const std::filesystem::path& folder, platform::Clock& clock) {
  const std::filesystem::path path = folder / kLogFileName;
  // Never through a link (its target would be chmodded and emptied), and never a FIFO
  // or device (O_NONBLOCK keeps the open itself from waiting on one).
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(path.string() + ": " + platform::system_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    return std::unexpected(path.string() + ": " + platform::system_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected(path.string() + ": not a regular file");
  // A file left by an older build may carry wider permissions; the log is the user's.
  if (::fchmod(fd.get(), 0600) != 0) {
    const int err = errno;
    return std::unexpected(path.string() + ": " + platform::system_error_text(err));
  }
  auto sink = std::make_shared<LogFileSink>(std::move(fd), clock);
  sink->trim_at_start();
  platform::log::set_sink([sink](platform::log::Level level, std::string_view target, std::string_view text) {
    sink->write(level, target, text);
  });
  started().store(true);
  return {};
}

bool log_file_started() { return started().load(); }

}  // namespace vellumo::app
