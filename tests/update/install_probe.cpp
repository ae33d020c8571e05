// A stand-in for the program in the real installation test. Started as the old
// version it checks the feed, installs the update over its own executable and
// should end with exit code 0 from inside the installation. The new version (the
// same program with a trailer marking it new) writes the arguments it was started
// with to the marker file, tells the old one that its start is done, and ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "update/install_update.hpp"
#include "update/start_report.hpp"
#include "update/update_service.hpp"
#include "update/updater.hpp"

namespace {

constexpr std::string_view kNewTrailer = "NEW-COPY";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellumo::update;
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string tail(kNewTrailer.size(), '\0');
  self.seekg(-static_cast<std::streamoff>(tail.size()), std::ios::end);
  self.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (tail == kNewTrailer) {
    StartReport report = StartReport::from_environment();
    {
      std::ofstream marker(env("VELLUMO_PROBE_MARKER"));
      marker << "new";
      for (int i = 1; i < argc; ++i) marker << " " << argv[i];
    }
    report.tell();
    return 0;
  }

  UpdaterOptions options;
  options.endpoints = {env("VELLUMO_PROBE_FEED")};
  options.pubkey = env("VELLUMO_PROBE_PUBKEY");
  options.current_version = "0.2.32";
  options.user_agent = "Vellumo/0.2.32";
  options.platform = {"linux", "x86_64", env("VELLUMO_PROBE_KIND")};
  options.ca_file = env("VELLUMO_PROBE_CA");
  InstallOptions install;
  for (int i = 1; i < argc; ++i) install.launch_args.push_back(argv[i]);
  install.installer_kind = env("VELLUMO_PROBE_KIND");
  UpdateHooks hooks;
  hooks.before_exit = [] {
    std::fputs("before-exit\n", stdout);
    return vellumo::platform::Succession();
  };
  UpdateService service(Updater(options), std::move(hooks), std::move(install));

  auto found = service.updater().check();
  if (!found || !*found) {
    std::fprintf(stderr, "check: %s\n", found ? "no update" : found.error().c_str());
    return 2;
  }
  service.store(std::move(**found));
  auto installed = install_update(&service);
  std::fprintf(stderr, "install: %s\n", installed ? "returned" : installed.error().c_str());
  return 3;
}
