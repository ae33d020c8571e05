#include "update/start_report.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace vellumo::update {

StartReport StartReport::from_environment() {
  const std::string name(kStartReportVariable);
  const char* value = std::getenv(name.c_str());
  StartReport report;
  if (!value) return report;
  const std::string_view text(value);
  int fd = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
  ::unsetenv(name.c_str());
  // Only a socket inherited under that number counts: a variable left in a user's
  // environment names nothing of ours.
  struct stat st {};
  if (error != std::errc() || end != text.data() + text.size() || fd < 0 || ::fstat(fd, &st) != 0 ||
      !S_ISSOCK(st.st_mode))
    return report;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  report.channel_.reset(fd);
  return report;
}

void StartReport::tell() {
  if (!channel_.valid()) return;
  const char started = 1;
  // An installing copy that has gone meanwhile is no reason to end this one.
  while (::send(channel_.get(), &started, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  channel_.reset();
}

}  // namespace vellumo::update
