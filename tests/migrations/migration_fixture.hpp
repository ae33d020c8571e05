#pragma once
// A temporary data root holding up to three generations of data folders (the oldest,
// the previous and the current identifier), an application handle over it on a
// virtual clock, and the log lines and page events captured.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "state/app_handle.hpp"
#include "state/app_state.hpp"
#include "store/file_calls.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::migrations::testing {

namespace fs = std::filesystem;

using vellumo::testing::entries;
using vellumo::testing::read_bytes;
using vellumo::testing::write_bytes;

// Makes the no-replace rename of every path that `fails` accepts fail with `code`;
// every other file call is the system's. Stands in for a file that another program
// holds open, which a test running as root cannot arrange with permissions.
inline store::FileCalls failing_moves(std::function<bool(std::string_view from)> fails, int code) {
  store::FileCalls calls = store::system_file_calls();
  auto real = calls.rename_noreplace;
  calls.rename_noreplace = [fails = std::move(fails), real, code](const char* from, const char* to) {
    if (fails(from)) {
      errno = code;
      return -1;
    }
    return real(from, to);
  };
  return calls;
}

class MigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_log_ = platform::log::set_sink([this](platform::log::Level level, std::string_view target,
                                                   std::string_view text) {
      log_.push_back(std::string(platform::log::level_name(level)) + " " + std::string(target) + ": " +
                     std::string(text));
    });
    rebuild_handle();
  }

  void TearDown() override { platform::log::set_sink(std::move(previous_log_)); }

  void set_installer_kind(std::string kind) {
    identity_.installer_kind = std::move(kind);
    rebuild_handle();
  }

  void rebuild_handle() {
    app_ = state::AppHandle(state_, root_.path(), clock_, identity_);
    app_.set_emitter([this](std::string_view event, std::string_view payload) {
      events_.push_back(std::string(event) + " " + std::string(payload));
    });
  }

  fs::path current() const { return root_.path() / identity_.identifier; }
  fs::path previous() const { return root_.path() / identity_.previous_identifier; }
  fs::path oldest() const { return root_.path() / identity_.oldest_identifier; }

  vellumo::testing::TempFolder root_{"vellumo-migrations"};
  state::Identity identity_;
  state::AppState state_;
  platform::sim::VirtualClock clock_;
  state::AppHandle app_{state_, "", clock_, identity_};
  std::vector<std::string> log_;
  std::vector<std::string> events_;
  platform::log::Sink previous_log_;
};

}  // namespace vellumo::migrations::testing
