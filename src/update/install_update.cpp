#include "update/install_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/unique_fd.hpp"
#include "store/os_error.hpp"

extern char** environ;

namespace vellumo::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kElfMagic = "\x7f" "ELF";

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

// The old executable while the new one starts, under the new file's temporary name:
// put back when the new one fails to start, removed once it has started. Empty where
// the file system cannot swap two files (the new one then simply replaced it).
struct OldExecutable {
  fs::path path;

  void put_back(const fs::path& target) const {
    if (!path.empty()) ::rename(path.c_str(), target.c_str());
  }
  void remove() const {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Writes the bytes to a new executable file beside the target and swaps the two; the
// new file is removed when any step fails.
std::expected<OldExecutable, std::string> replace_executable(const fs::path& target, std::string_view bytes) {
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".new-XXXXXX")).string();
  platform::UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file.valid()) return std::unexpected(store::os_error_text(errno));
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
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return OldExecutable{temp};
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return OldExecutable{};
}

// Starts the new executable with the launch arguments in a session of its own.
std::expected<void, std::string> start_executable(const fs::path& target, const std::vector<std::string>& args) {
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
  return {};
}

std::expected<void, std::string> install(UpdateService& service, const Update& update) {
  const platform::StopSignal* stop = service.updater().options().stop;
  const auto quitting = [stop] { return stop && stop->stop_requested(); };
  auto target = target_executable(service.install_options());
  if (!target) return std::unexpected(target.error());
  auto bytes = service.updater().download(update);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto verified = service.updater().verify(update, *bytes); !verified) return std::unexpected(verified.error());
  if (!std::string_view(*bytes).starts_with(kElfMagic)) return std::unexpected(std::string(kNotAnExecutable));
  // A quit after the download: the user has ended the program, so nothing of the
  // update is put in place, let alone started.
  if (quitting()) return std::unexpected(stopped_text("update"));
  auto old = replace_executable(*target, *bytes);
  if (!old) return std::unexpected(old.error());
  if (quitting()) {
    old->put_back(*target);
    return std::unexpected(stopped_text("update"));
  }
  if (service.hooks().before_exit) service.hooks().before_exit();
  if (auto started = start_executable(*target, service.install_options().launch_args); !started) {
    old->put_back(*target);
    if (service.hooks().after_failed_start) service.hooks().after_failed_start(started.error());
    return started;
  }
  old->remove();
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
