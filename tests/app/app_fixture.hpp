#pragma once
// The application as run assembles it, on the simulated desktop and shell: state::AppState,
// the lock-checked shell over a SimShell, the handle with the real context attached
// and the handlers registered. The popup is built hidden as the shell does at start;
// log lines are captured until set-up replaces the sink with the log file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/lock_checked_shell.hpp"
#include "app/manager_host.hpp"
#include "app/run.hpp"
#include "context/app_context.hpp"
#include "platform/log.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "shell/sim/sim_shell.hpp"
#include "state/app_handle.hpp"
#include "state/app_state.hpp"
#include "store/data_dir.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::app::testing {

namespace fs = std::filesystem;

using vellumo::testing::read_bytes;
using vellumo::testing::TempFolder;
using vellumo::testing::write_bytes;

// The lines of a file, without their line ends.
inline std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct LockViolation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns a lock-order violation into an exception while it lives.
class ThrowOnLockViolation {
 public:
  ThrowOnLockViolation() : previous_(state::set_lock_failure_hook([](const std::string& m) { throw LockViolation(m); })) {}
  ~ThrowOnLockViolation() { state::set_lock_failure_hook(previous_); }

 private:
  state::LockFailureHook previous_;
};

// The records of the log file in the app's data folder, without their time stamps.
inline std::vector<std::string> log_file_records(const state::AppHandle& app) {
  std::vector<std::string> out;
  for (const std::string& line : read_lines(store::data_dir(app) / "vellumo.log"))
    out.push_back(line.size() > 22 ? line.substr(22) : line);
  return out;
}

// One simulated process: desktop, shell, state and handle, assembled as run does
// (the handlers registered, the popup built hidden, the trace cleared).
struct SimApp {
  explicit SimApp(state::Identity identity = {}, std::shared_ptr<platform::sim::SimInstanceRegistry> instances =
                                              std::make_shared<platform::sim::SimInstanceRegistry>())
      : desk(std::move(instances)),
        app(state, desk.data_root(), desk.clock(), std::move(identity), shell_emitter(shell)) {
    app.attach_shell(shell);
    app.attach_desktop(desk);
    app.attach_context(context);
    register_handlers(app);
    (void)sim.build_window(*context::find_window_config(context.windows, "popup"), {});
    sim.clear_trace();
  }

  platform::sim::SimDesktop desk;
  shell::sim::SimShell sim{desk.clock(), &desk.foreground()};
  state::AppState state;
  LockCheckedShell shell{sim, state};
  context::AppContext context = context::context(context::EmbeddedAssets{});
  state::AppHandle app;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_sink_ =
        platform::log::set_sink([this](platform::log::Level level, std::string_view target, std::string_view text) {
          log_.push_back(std::string(platform::log::level_name(level)) + " " + std::string(target) + ": " +
                         std::string(text));
        });
  }

  void TearDown() override { platform::log::set_sink(std::move(previous_sink_)); }

  const context::WindowConfig& declaration(std::string_view label) const {
    return *context::find_window_config(context_.windows, label);
  }

  fs::path data_dir() const { return store::data_dir(app_); }

  // Asks for the manager and lets its build thread run.
  void open_manager() {
    show_manager(app_, {});
    desk_.spawner().run_all();
  }

  SimApp world_;
  platform::sim::SimDesktop& desk_ = world_.desk;
  shell::sim::SimShell& sim_ = world_.sim;
  state::AppState& state_ = world_.state;
  context::AppContext& context_ = world_.context;
  state::AppHandle& app_ = world_.app;
  std::vector<std::string> log_;
  platform::log::Sink previous_sink_;
};

}  // namespace vellumo::app::testing
