/*
 * Keeps one desktop file in the user's autostart directory and reads the login-start state back
 * from that file. No state is cached: each query and change works out the path from the
 * environment again and goes to the disk, so edits made by other programs are seen on the next
 * call. Both queries go through read_entry(), which tells a missing entry from a switched-off one.
 * Enabling builds a fresh entry in memory and swaps it in whole, while disabling deletes it.
 */
#include "platform/x11/xdg_autostart.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/system_error.hpp"
#include "platform/unique_fd.hpp"
#include "platform/x11/glib_ptr.hpp"

namespace vellumo::platform::x11 {
namespace {

constexpr const char* kGroup = "Desktop Entry";
constexpr std::string_view kLaunchArgument = "--hidden";

std::filesystem::path config_home() {
  // An unset, empty or relative XDG_CONFIG_HOME means the default.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; otherwise the path would become a relative ".config" under the
  // working directory.
  return std::filesystem::path(home && *home ? home : g_get_home_dir()) / ".config";
}

std::string failure(std::string_view what, const std::filesystem::path& path, std::string_view reason) {
  std::string sentence = "Couldn't ";
  sentence += what;
  sentence += " the autostart entry ";
  sentence += path.string();
  sentence += ": ";
  sentence += reason;
  return sentence;
}

// Writes the file beside its final name, flushes it and renames it over the entry,
// so a crash never leaves half an entry.
std::expected<void, int> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary sits in the entry's own directory, so the rename stays within one file system,
  // which an atomic replacement needs.
  const std::filesystem::path temporary = path.string() + ".tmp";
  UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return std::unexpected(errno);
  std::size_t done = 0;
  int error = 0;
  // write() may take only part of the bytes, so the loop resumes at `done`; an interrupted call is
  // retried without advancing.
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file. From here on `error` keeps the first failure, and each later step but the
  // close is skipped.
  if (!error && ::fsync(file.get()) != 0) error = errno;
  // Closed here rather than by the owner: a failing close may mean lost bytes.
  if (::close(file.release()) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  // Flushing the directory makes the rename itself durable. This is best effort: the new entry is
  // already in place, so a failure here isn't reported.
  if (const UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid())
    ::fsync(dir.get());
  return {};
}

// Characters that make an Exec argument need quotes (desktop entry specification).
bool needs_quotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

}  // namespace

std::string autostart_exec_line(const std::filesystem::path& executable) {
  const std::string program = executable.string();
  std::string quoted;
  if (needs_quotes(program)) {
    quoted += '"';
    for (char c : program) {
      // Inside double quotes these four still need a backslash: /opt/a$b becomes "/opt/a\$b". This
      // is the value before key-file escaping, which g_key_file_set_string adds on top.
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = program;
  }
  // A lone % would start a field code.
  std::string exec;
  // Doubling applies to quoted and unquoted programs alike: /opt/50%/app gives /opt/50%%/app
  // --hidden.
  for (char c : quoted) {
    exec += c;
    if (c == '%') exec += '%';
  }
  exec += ' ';
  exec += kLaunchArgument;
  return exec;
}

XdgAutostart::XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path executable)
    : identifier_(std::move(identifier)), product_name_(std::move(product_name)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostart::entry_path() const {
  return config_home() / "autostart" / (identifier_ + ".desktop");
}

std::expected<std::optional<bool>, std::string> XdgAutostart::read_entry() const {
  const std::filesystem::path path = entry_path();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file or directory is the ordinary "no entry" answer; other errors, such as denied
    // access, are reported as failures.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<bool>();
    return std::unexpected(failure("read", path, system_error_text(errno)));
  }
  GKeyFilePtr file(g_key_file_new());
  GError* raw = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &raw)) {
    GErrorPtr error(raw);
    return std::unexpected(failure("read", path, error ? error->message : "unreadable"));
  }
  // A missing or unparsable key yields the fallback, so an entry with neither key counts as
  // switched on.
  auto flag = [&](const char* key, bool fallback) {
    GError* e = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), kGroup, key, &e);
    GErrorPtr owned(e);
    return owned ? fallback : value != FALSE;
  };
  // Either key alone is enough to switch the entry off.
  const bool switched_off = flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true);
  return std::optional<bool>(switched_off);
}

std::expected<bool, std::string> XdgAutostart::is_enabled() {
  auto entry = read_entry();
  if (!entry) return std::unexpected(entry.error());
  return entry->has_value() && !**entry;
}

bool XdgAutostart::disabled_by_user() {
  auto entry = read_entry();
  // A read failure gives false here, whereas is_enabled() passes the error on.
  return entry && entry->has_value() && **entry;
}

std::expected<void, std::string> XdgAutostart::enable() {
  const std::filesystem::path path = entry_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(failure("write", path, ec.message()));

  // Starting from an empty key file drops whatever the old entry held, including a Hidden=true, so
  // enabling also overrides the user's earlier switch-off.
  GKeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, "Type", "Application");
  g_key_file_set_string(file.get(), kGroup, "Name", product_name_.c_str());
  g_key_file_set_string(file.get(), kGroup, "Exec", autostart_exec_line(executable_).c_str());
  g_key_file_set_boolean(file.get(), kGroup, "Terminal", FALSE);
  g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  gsize length = 0;
  GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
  if (auto written = write_file_atomically(path, std::string_view(data.get(), length)); !written)
    return std::unexpected(failure("write", path, system_error_text(written.error())));
  return {};
}

std::expected<void, std::string> XdgAutostart::disable() {
  const std::filesystem::path path = entry_path();
  // An entry that is already gone counts as success, so repeated calls are harmless.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
    return std::unexpected(failure("remove", path, system_error_text(errno)));
  return {};
}

}  // namespace vellumo::platform::x11
