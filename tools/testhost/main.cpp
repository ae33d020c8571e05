// vellumo_testhost: the program's native side for page tests. It links the real
// commands, stores, packs, paste engine, popup host and manager host, runs them on the
// simulated desktop and shell with a stepped clock, serves the embedded pages over
// HTTP with the pages' own door for their calls, and takes its orders over standard
// input (see web/tests/e2e/README.md).
//
//   vellumo_testhost [--fixture DIR] [--data-root DIR] [--taken-hotkey TEXT] [--keep] [-- ARGS...]
//
// --fixture DIR    the data folder starts as a copy of DIR
// --data-root DIR  use DIR as the data root (kept afterwards); otherwise a fresh
//                  temporary folder is made and removed at the end unless --keep
// --update-feed URL --update-key FILE --update-ca FILE
//                  an updater reading the release feed at URL (the key: a minisign
//                  public-key file), trusting the certificates in FILE instead
//                  of the system's (a test's loopback server)
// --installer-kind KIND  run as a build of this packaging kind ("deb", "appimage")
// --taken-hotkey TEXT    another program holds this combination from the start
// -- ARGS          the program's own arguments (default: --hidden)
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "context/embedded_assets.hpp"
#include "app/lock_checked_shell.hpp"
#include "app/panic_hook.hpp"
#include "app/run.hpp"
#include "app/setup.hpp"
#include "platform/log.hpp"
#include "platform/memory.hpp"
#include "state/app_state.hpp"
#include "store/data_dir.hpp"
#include "testhost/asset_http.hpp"
#include "testhost/host_desktop.hpp"
#include "testhost/host_output.hpp"
#include "testhost/host_shell.hpp"
#include "testhost/page_door.hpp"
#if VELLUMO_TESTHOST_UPDATER
#include "update/update_service.hpp"
#endif

namespace {

using namespace vellumo;

struct Options {
  std::filesystem::path fixture;
  std::filesystem::path data_root;
  bool keep = false;
  std::string update_feed;
  std::string update_key;
  std::string update_ca;
  std::optional<std::string> installer_kind;
  std::optional<std::string> taken_hotkey;
  std::vector<std::string> args{"vellumo", "--hidden"};
};

std::expected<Options, std::string> read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fixture" && i + 1 < argc) {
      o.fixture = argv[++i];
    } else if (a == "--data-root" && i + 1 < argc) {
      o.data_root = argv[++i];
    } else if (a == "--update-feed" && i + 1 < argc) {
      o.update_feed = argv[++i];
    } else if (a == "--update-key" && i + 1 < argc) {
      o.update_key = argv[++i];
    } else if (a == "--update-ca" && i + 1 < argc) {
      o.update_ca = argv[++i];
    } else if (a == "--installer-kind" && i + 1 < argc) {
      o.installer_kind = argv[++i];
    } else if (a == "--taken-hotkey" && i + 1 < argc) {
      o.taken_hotkey = argv[++i];
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--") {
      o.args.assign(1, "vellumo");
      o.args.insert(o.args.end(), argv + i + 1, argv + argc);
      break;
    } else {
      return std::unexpected("unknown argument " + a);
    }
  }
  return o;
}

std::expected<std::filesystem::path, std::string> temporary_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellumo-testhost-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(std::string("couldn't make a temporary data root"));
  return std::filesystem::path(pattern);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#if VELLUMO_TESTHOST_UPDATER
// The registered updater again, trusting only the test's certificate. Swapped before
// any page or worker asks for it: the checker sleeps on the stepped clock until a test
// moves it.
void trust_for_updates(state::AppState& state, const std::string& ca_file) {
  if (!state.updater) return;
  const update::UpdateService& registered = *state.updater;
  update::UpdaterOptions options = registered.updater().options();
  options.ca_file = ca_file;
  state.updater = std::make_shared<update::UpdateService>(update::Updater(std::move(options)), registered.hooks(),
                                                          registered.install_options());
}
#else
// A build without the update module has no updater to trust anything.
void trust_for_updates(state::AppState&, const std::string&) {}
#endif

int host_main(const Options& options) {
  const bool own_root = options.data_root.empty();
  std::filesystem::path root = options.data_root;
  if (own_root) {
    auto made = temporary_root();
    if (!made) return testhost::host_log(made.error()), 2;
    root = *made;
  }
  int code = 1;
  {
    testhost::HostDesktop desktop(root);
    context::AppContext ctx = context::context(context::embedded_assets());
    if (!options.update_feed.empty()) {
      auto settings = context::make_updater_settings(options.update_feed, file_text(options.update_key));
      if (!settings) return testhost::host_log("the updater's settings: " + settings.error()), 2;
      ctx.updater = std::move(*settings);
    }
    if (options.installer_kind) ctx.installer_kind = *options.installer_kind;
    // Before the server, which hands it the pages' calls, and closed by the shell
    // before the server stops.
    testhost::PageDoors doors;
    auto http = testhost::AssetHttpServer::start(ctx.assets, doors);
    if (!http) return testhost::host_log(http.error()), 2;
    doors.set_own_origin((*http)->origin());

    platform::log::set_sink([](platform::log::Level level, std::string_view target, std::string_view text) {
      testhost::host_log(std::string(platform::log::level_name(level)) + " " + std::string(target) + ": " +
                         std::string(text));
    });
    app::mark_main_thread();
    testhost::HostOutput output;
    testhost::HostShell shell(desktop, output, doors, ctx.grants);
    if (options.taken_hotkey) {
      if (auto taken = shell.take_hotkey(*options.taken_hotkey); !taken) return testhost::host_log(taken.error()), 2;
    }
    state::AppState state;
    state::Identity identity;
    if (options.installer_kind) identity.installer_kind = *options.installer_kind;
    state::AppHandle handle(state, root, desktop.clock(), identity);
    if (!options.fixture.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(store::data_dir(handle), ec);
      std::filesystem::copy(options.fixture, store::data_dir(handle), std::filesystem::copy_options::recursive, ec);
      if (ec) return testhost::host_log("couldn't copy the fixture " + options.fixture.string() + ": " + ec.message()), 2;
    }
    app::LockCheckedShell checked(shell, state);
    handle.set_emitter(app::shell_emitter(checked));
    handle.attach_shell(checked);
    handle.attach_desktop(desktop);
    handle.attach_context(ctx);
    app::register_handlers(handle);
    shell.set_app(handle, testhost::ReadyInfo{(*http)->origin(), root});

    auto ran = checked.run(ctx.windows, [&]() -> std::expected<void, std::string> {
      std::expected<void, std::string> done;
      app::at_main_thread_edge([&] {
        done = app::setup(handle, options.args);
        if (done && !options.update_ca.empty()) trust_for_updates(state, options.update_ca);
      });
      return done;
    });
    if (ran) {
      code = *ran;
    } else {
      testhost::host_log("the program did not start: " + ran.error());
    }
  }
  if (own_root && !options.keep) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself does, so that the page benchmarks see its save costs.
  vellumo::platform::keep_freed_memory_for_reuse();
  auto options = read_options(argc, argv);
  if (!options) {
    testhost::host_log(options.error());
    return 2;
  }
  const int code = host_main(*options);
  // Workers asleep on the clock (a pending manager release, a paste waiting for its
  // next step) hold handles to state that is gone now; they must never wake.
  std::fflush(nullptr);
  std::_Exit(code);
}
