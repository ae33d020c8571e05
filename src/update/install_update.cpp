#include "update/install_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/unique_fd.hpp"
#include "store/os_error.hpp"
#include "update/start_report.hpp"

extern char** environ;

namespace vellumo::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kElfMagic = "\x7f" "ELF";
constexpr std::string_view kLogTarget = "vellumo_lib::update";
// How often the wait looks at the new process.
constexpr std::chrono::milliseconds kNewCopyLook{20};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

// The executable an installation replaces: the one named, else the AppImage file,
// else the running executable.
std::expected<fs::path, std::string> executable_path(const InstallOptions& options) {
  fs::path target = options.executable;
  if (target.empty()) {
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage == '/') {
      target = appimage;
    } else {
      std::error_code ec;
      target = fs::read_symlink("/proc/self/exe", ec);
      if (ec) return std::unexpected(store::os_error_text(ec.value()));
    }
  }
  return target;
}

std::expected<fs::path, std::string> target_executable(const InstallOptions& options) {
  if (installed_by_package_manager(options.installer_kind)) return std::unexpected(std::string(kPackagedBuild));
  auto found = executable_path(options);
  if (!found) return found;
  const fs::path& target = *found;
  if (::access(target.parent_path().c_str(), W_OK) != 0) return std::unexpected(store::os_error_text(errno));
  return target;
}

// Swaps the two files in one step where the file system can; the errno otherwise.
int exchange_files(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The old executable, kept beside the target (so on the same file system) under a
// name of its own from the moment the new one is in place: put back over the target
// on every way out of the installation, unless kept_new() said the new one runs.
class OldExecutable {
 public:
  OldExecutable(fs::path target, fs::path kept) : target_(std::move(target)), kept_(std::move(kept)) {}
  OldExecutable(OldExecutable&& other) noexcept
      : target_(std::move(other.target_)), kept_(std::exchange(other.kept_, {})) {}
  OldExecutable(const OldExecutable&) = delete;
  OldExecutable& operator=(const OldExecutable&) = delete;
  OldExecutable& operator=(OldExecutable&&) = delete;
  ~OldExecutable() { put_back(); }

  // The rename replaces the new file in one step: the target is never missing.
  void put_back() {
    if (kept_.empty()) return;
    if (::rename(kept_.c_str(), target_.c_str()) != 0)
      platform::log::error(kLogTarget, "couldn't put the old executable back from " + store::path_text(kept_) + ": " +
                                           store::os_error_text(errno));
    kept_.clear();
  }
  void kept_new() {
    if (kept_.empty()) return;
    ::unlink(kept_.c_str());
    kept_.clear();
  }

 private:
  fs::path target_;
  fs::path kept_;
};

// The hidden copies an installation makes beside the target: the new executable
// being written, and the old one kept until the new one has started.
constexpr std::string_view kNewCopyStem = ".new-";
constexpr std::string_view kOldCopyStem = ".old-";
// The random end mkostemp gives a name.
constexpr std::size_t kRandomEnd = 6;

std::string copy_prefix(const fs::path& target, std::string_view stem) {
  return "." + target.filename().string() + std::string(stem);
}

// A new empty file beside the target, named from `stem`; its path, or the errno.
std::expected<std::pair<std::string, platform::UniqueFd>, int> file_beside(const fs::path& target,
                                                                          std::string_view stem) {
  std::string path = (target.parent_path() / (copy_prefix(target, stem) + std::string(kRandomEnd, 'X'))).string();
  platform::UniqueFd file(::mkostemp(path.data(), O_CLOEXEC));
  if (!file.valid()) return std::unexpected(errno);
  return std::pair{std::move(path), std::move(file)};
}

// Writes `bytes` to the open file, whole.
int write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Makes `kept` a second name of the target's file where the file system has hard
// links, else a copy of it with its mode, written out; 0 or the errno.
int keep_old_executable(const fs::path& target, const std::string& kept) {
  // The name was reserved by an empty file, which the link cannot replace.
  ::unlink(kept.c_str());
  if (::link(target.c_str(), kept.c_str()) == 0) return 0;
  platform::UniqueFd copy(::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (!copy.valid()) return errno;
  platform::UniqueFd old(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!old.valid() || ::fstat(old.get(), &st) != 0) return errno;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(old.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (const int error = write_all(copy.get(), std::string_view(chunk, static_cast<std::size_t>(n)))) return error;
  }
  if (::fchmod(copy.get(), st.st_mode & 07777) != 0 || ::fsync(copy.get()) != 0) return errno;
  if (::close(copy.release()) != 0) return errno;
  return 0;
}

// Writes the bytes to a new executable file beside the target and puts it in the
// target's place, keeping the old one: swapped in one step where the file system
// can, else the old one is kept under a name of its own (a hard link, or a copy)
// and the new one renamed over the target, so that the target names a working
// executable at every moment. On failure the target is the old executable and no
// other file is left.
std::expected<OldExecutable, std::string> replace_executable(const fs::path& target, std::string_view bytes,
                                                             const InstallOptions& options) {
  auto made = file_beside(target, kNewCopyStem);
  if (!made) return std::unexpected(store::os_error_text(made.error()));
  auto& [temp, file] = *made;
  auto fail = [&](int error) {
    file.reset();
    ::unlink(temp.c_str());
    return std::unexpected(store::os_error_text(error));
  };
  if (::fchmod(file.get(), 0755) != 0) return fail(errno);
  if (const int error = write_all(file.get(), bytes)) return fail(error);
  if (::fsync(file.get()) != 0) return fail(errno);
  // Closed here rather than by the owner: a failing close may mean lost bytes.
  if (::close(file.release()) != 0) return fail(errno);
  const int swapped = options.exchange ? options.exchange(temp, target) : exchange_files(temp, target);
  if (swapped == 0) return OldExecutable(target, temp);

  auto aside = file_beside(target, kOldCopyStem);
  if (!aside) return fail(aside.error());
  aside->second.reset();
  const std::string& kept = aside->first;
  if (const int error = keep_old_executable(target, kept)) {
    ::unlink(kept.c_str());
    return fail(error);
  }
  OldExecutable old(target, kept);
  if (options.between_steps) options.between_steps();
  // The one step that changes the target: from the old executable to the new one.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    old.put_back();
    return fail(error);
  }
  return old;
}

// The new process: its id, and the installer's end of the channel it tells its
// finished start on (start_report.hpp).
struct NewProcess {
  pid_t pid = 0;
  platform::UniqueFd start_report;
};

// This process's environment with `entries` ("NAME=VALUE") in place of any of the
// same names.
std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
  const auto replaced = [&](std::string_view entry) {
    return std::ranges::any_of(entries, [&](const std::string& e) {
      return entry.starts_with(std::string_view(e).substr(0, e.find('=') + 1));
    });
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  env.insert(env.end(), entries.begin(), entries.end());
  return env;
}

// Starts the new executable with the launch arguments in a session of its own,
// handing it one end of the start-report channel and the single-instance
// identifier (`succession`).
std::expected<NewProcess, std::string> start_executable(const fs::path& target, const std::vector<std::string>& args,
                                                        const platform::Succession& succession) {
  std::vector<std::string> owned;
  owned.push_back(target.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::unexpected(store::os_error_text(errno));
  NewProcess started{.pid = 0, .start_report = platform::UniqueFd(ends[0])};
  const platform::UniqueFd given(ends[1]);
  std::vector<std::string> entries = {std::string(kStartReportVariable) + "=" + std::to_string(given.get())};
  if (!succession.environment.empty()) entries.push_back(succession.environment);
  std::vector<std::string> env_text = environment_with(entries);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnAttributes spawn;
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSID);
  // Duplicated onto themselves, the descriptors lose their close-on-exec mark in the
  // new process only: nothing else this process starts meanwhile inherits them.
  FileActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, given.get(), given.get());
  for (int fd : succession.descriptors) posix_spawn_file_actions_adddup2(&actions.actions, fd, fd);
  const int error = ::posix_spawn(&started.pid, owned.front().c_str(), &actions.actions, &spawn.attr, argv.data(),
                                  envp.data());
  if (error != 0) return std::unexpected(store::os_error_text(error));
  return started;
}

// Whether the new process has told that its start is done.
bool start_told(const platform::UniqueFd& channel) {
  char told = 0;
  return ::recv(channel.get(), &told, 1, MSG_DONTWAIT) == 1;
}

// Ends the new process and whatever it started (its session's process group, led by
// it), and reaps it. Not yet reaped, the id cannot have been given to another.
void end_new_process(pid_t pid) {
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string ended_text(int status) {
  if (WIFSIGNALED(status)) return std::string(kNewCopyEnded) + " (signal " + std::to_string(WTERMSIG(status)) + ")";
  return std::string(kNewCopyEnded) + " (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
}

struct StartFailure {
  std::string text;
  bool quitting = false;
};

// Waits until the new process tells that its start is done. Its ending first, the
// bound running out or the program's stop make the start a failure: the process is
// ended and reaped, and the failure returned.
std::expected<void, StartFailure> wait_until_running(UpdateService& service, const NewProcess& started,
                                                     const std::function<bool()>& quitting) {
  platform::Clock& clock = service.install_options().clock ? *service.install_options().clock : platform::system_clock();
  const auto deadline = clock.now() + kNewCopyWait;
  for (;;) {
    if (quitting()) {
      end_new_process(started.pid);
      return std::unexpected(StartFailure{stopped_text("update"), true});
    }
    if (start_told(started.start_report)) return {};
    int status = 0;
    if (::waitpid(started.pid, &status, WNOHANG) == started.pid) {
      // It may have told and ended since the look above (one quit at once does).
      if (start_told(started.start_report)) return {};
      return std::unexpected(StartFailure{ended_text(status), false});
    }
    if (clock.now() >= deadline) {
      end_new_process(started.pid);
      return std::unexpected(StartFailure{std::string(kNewCopyTooSlow), false});
    }
    clock.sleep_for(kNewCopyLook);
  }
}

std::expected<void, std::string> install(UpdateService& service, const Update& update) {
  const platform::StopSignal* stop = service.updater().options().stop;
  const std::function<bool()> quitting = [stop] { return stop && stop->stop_requested(); };
  auto target = target_executable(service.install_options());
  if (!target) return std::unexpected(target.error());
  auto bytes = service.updater().download(update);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto verified = service.updater().verify(update, *bytes); !verified) return std::unexpected(verified.error());
  if (!std::string_view(*bytes).starts_with(kElfMagic)) return std::unexpected(std::string(kNotAnExecutable));
  // A quit after the download: the user has ended the program, so nothing of the
  // update is put in place, let alone started.
  if (quitting()) return std::unexpected(stopped_text("update"));
  auto old = replace_executable(*target, *bytes, service.install_options());
  if (!old) return std::unexpected(old.error());
  // From here every way out but the new process's confirmed start puts the old
  // executable back (old's destructor).
  if (quitting()) return std::unexpected(stopped_text("update"));
  const platform::Succession succession = service.hooks().before_exit ? service.hooks().before_exit()
                                                                       : platform::Succession();
  // A quit while the windows were let go: nothing starts, and the ending program
  // takes nothing back. One landing after this look ends the new process in the wait.
  if (quitting()) return std::unexpected(stopped_text("update"));
  std::expected<void, StartFailure> started;
  if (auto process = start_executable(*target, service.install_options().launch_args, succession)) {
    started = wait_until_running(service, *process, quitting);
  } else {
    started = std::unexpected(StartFailure{process.error(), false});
  }
  if (!started) {
    old->put_back();
    if (!started.error().quitting && service.hooks().after_failed_start)
      service.hooks().after_failed_start(started.error().text);
    return std::unexpected(started.error().text);
  }
  old->kept_new();
  service.hooks().exit_process(0);
  return {};
}

}  // namespace

bool installed_by_package_manager(std::string_view installer_kind) {
  return installer_kind == "deb" || installer_kind == "rpm";
}

void remove_install_leftovers(const InstallOptions& options) {
  if (installed_by_package_manager(options.installer_kind)) return;
  auto target = executable_path(options);
  if (!target) return;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(target->parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    const bool leftover = std::ranges::any_of(std::array{kNewCopyStem, kOldCopyStem}, [&](std::string_view stem) {
      const std::string prefix = copy_prefix(*target, stem);
      return name.size() == prefix.size() + kRandomEnd && name.starts_with(prefix);
    });
    std::error_code kind;
    if (leftover && entry.symlink_status(kind).type() == fs::file_type::regular) {
      std::error_code removed;
      fs::remove(entry.path(), removed);
    }
  }
}

void remove_install_leftovers(const state::AppHandle& app) {
  if (const UpdateService* service = registered_updater(app)) remove_install_leftovers(service->install_options());
}

std::expected<void, std::string> install_update(UpdateService* service) {
  std::optional<Update> update = service ? service->take() : std::nullopt;
  if (!update) return std::unexpected(std::string(kNothingWaiting));
  auto installed = install(*service, *update);
  if (!installed) restore_pending_update(*service, std::move(*update));
  return installed;
}

}  // namespace vellumo::update
