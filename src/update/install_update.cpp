#include "update/install_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::expected<fs::path, std::string> target_executable(const InstallOptions& options) {
  if (installed_by_package_manager(options.installer_kind)) return std::unexpected(std::string(kPackagedBuild));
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

// A new empty file beside the target, named from `stem`; its path, or the errno.
std::expected<std::pair<std::string, platform::UniqueFd>, int> file_beside(const fs::path& target,
                                                                          std::string_view stem) {
  std::string path = (target.parent_path() / ("." + target.filename().string() + std::string(stem) + "-XXXXXX")).string();
  platform::UniqueFd file(::mkostemp(path.data(), O_CLOEXEC));
  if (!file.valid()) return std::unexpected(errno);
  return std::pair{std::move(path), std::move(file)};
}

// Writes the bytes to a new executable file beside the target and puts it in the
// target's place, keeping the old one: swapped in one step where the file system
// can, else moved aside to a name of its own before the new one is renamed in. On
// failure the target is the old executable and no other file is left.
std::expected<OldExecutable, std::string> replace_executable(const fs::path& target, std::string_view bytes,
                                                             const InstallOptions& options) {
  auto made = file_beside(target, ".new");
  if (!made) return std::unexpected(store::os_error_text(made.error()));
  auto& [temp, file] = *made;
  auto fail = [&](int error) {
    file.reset();
    ::unlink(temp.c_str());
    return std::unexpected(store::os_error_text(error));
  };
  if (::fchmod(file.get(), 0755) != 0) return fail(errno);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  // Closed here rather than by the owner: a failing close may mean lost bytes.
  if (::close(file.release()) != 0) return fail(errno);
  const int swapped = options.exchange ? options.exchange(temp, target) : exchange_files(temp, target);
  if (swapped == 0) return OldExecutable(target, temp);

  auto aside = file_beside(target, ".old");
  if (!aside) return fail(aside.error());
  aside->second.reset();
  const std::string& kept = aside->first;
  // The placeholder is replaced by the old executable, in one step.
  if (::rename(target.c_str(), kept.c_str()) != 0) {
    const int error = errno;
    ::unlink(kept.c_str());
    return fail(error);
  }
  OldExecutable old(target, kept);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    old.put_back();
    return fail(error);
  }
  return old;
}

// Starts the new executable with the launch arguments in a session of its own; its
// process id.
std::expected<pid_t, std::string> start_executable(const fs::path& target, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.push_back(target.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  SpawnAttributes spawn;
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, owned.front().c_str(), nullptr, &spawn.attr, argv.data(), environ);
  if (error != 0) return std::unexpected(store::os_error_text(error));
  return pid;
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

// Waits until the new process shows that it runs (the hook taken_over). Its ending
// first, the bound running out or the program's stop make the start a failure: the
// process is ended and reaped, and the failure returned.
std::expected<void, StartFailure> wait_until_running(UpdateService& service, pid_t pid,
                                                     const std::function<bool()>& quitting) {
  platform::Clock& clock = service.install_options().clock ? *service.install_options().clock : platform::system_clock();
  const auto& taken_over = service.hooks().taken_over;
  const auto runs = [&] { return taken_over && taken_over(); };
  const auto deadline = clock.now() + kNewCopyWait;
  for (;;) {
    if (quitting()) {
      end_new_process(pid);
      return std::unexpected(StartFailure{stopped_text("update"), true});
    }
    if (runs()) return {};
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // It may have taken over and ended since the look above (a copy that hands its
      // launch to one started meanwhile does).
      if (runs()) return {};
      return std::unexpected(StartFailure{ended_text(status), false});
    }
    if (clock.now() >= deadline) {
      end_new_process(pid);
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
  if (service.hooks().before_exit) service.hooks().before_exit();
  // A quit while the windows were let go: nothing starts, and the ending program
  // takes nothing back. One landing after this look ends the new process in the wait.
  if (quitting()) return std::unexpected(stopped_text("update"));
  std::expected<void, StartFailure> started;
  if (auto pid = start_executable(*target, service.install_options().launch_args)) {
    started = wait_until_running(service, *pid, quitting);
  } else {
    started = std::unexpected(StartFailure{pid.error(), false});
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

std::expected<void, std::string> install_update(UpdateService* service) {
  std::optional<Update> update = service ? service->take() : std::nullopt;
  if (!update) return std::unexpected(std::string(kNothingWaiting));
  auto installed = install(*service, *update);
  if (!installed) restore_pending_update(*service, std::move(*update));
  return installed;
}

}  // namespace vellumo::update
