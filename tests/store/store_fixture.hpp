/*
 * Gives store tests a shared base whose time, log and events are held in memory while files stay
 * real. StoreTest owns the folder, state and clock and hands them to an AppHandle, whose callback
 * appends to events; a log sink installed for the test's lifetime fills logs. Code under test gets
 * the clock or the handle, and the test then reads waits, logs or events. File errors come from a
 * changed FileCalls table, as failing_writes builds it.
 */
#pragma once
// A data root in a fresh temporary folder, an AppState, a clock that records waits
// instead of sleeping, a capture of log lines and emitted events: what every store
// test needs to run the real code against a real folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "state/app_handle.hpp"
#include "state/notice.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::state {
// Found through the namespace of its argument, so it has to be declared in vellumo::state for the
// test library to print a Notice readably.
inline void PrintTo(const Notice& n, std::ostream* os) { *os << "{" << n.kind << ", " << n.message << "}"; }
}  // namespace vellumo::state

namespace vellumo::store::testing {

namespace fs = std::filesystem;

class RecordingClock final : public platform::Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return now_; }
  std::chrono::system_clock::time_point wall_now() const override { return wall_; }
  // Advances only the steady time. The wall clock stays put, so names built from its seconds do
  // not change when code waits. Waits are kept in whole milliseconds, with any fraction cut off.
  void sleep_for(std::chrono::nanoseconds d) override {
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    now_ += d;
  }
  void set_wall_seconds(long long seconds) { wall_ = std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); }

  std::vector<std::chrono::milliseconds> waits;

 private:
  std::chrono::steady_clock::time_point now_{};
  // Tests that set no time rely on this default, for example in the name
  // config.json.corrupt-1741338302.
  std::chrono::system_clock::time_point wall_{std::chrono::seconds(1741338302)};
};

using vellumo::testing::entries;
using vellumo::testing::read_bytes;
using vellumo::testing::TempFolder;
using vellumo::testing::write_bytes;

// Looks only at direct entries and skips folders, so a directory named like a temporary file does
// not count.
inline bool has_temporary_file(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".tmp" && e.is_regular_file()) return true;
  return false;
}

struct LogLine {
  platform::log::Level level;
  std::string target;
  std::string text;
};

struct Event {
  std::string name;
  std::string payload;
  bool operator==(const Event&) const = default;
};
inline void PrintTo(const Event& e, std::ostream* os) { *os << e.name << " " << e.payload; }

class StoreTest : public ::testing::Test {
 protected:
  // The sink captures this object and is installed in the body, when logs already exists.
  StoreTest() {
    previous_sink_ = platform::log::set_sink([this](platform::log::Level level, std::string_view target, std::string_view text) {
      logs.push_back({level, std::string(target), std::string(text)});
    });
  }
  // The former sink goes back before the members are destroyed; otherwise a later log line would
  // be appended to a dead vector.
  ~StoreTest() override { platform::log::set_sink(std::move(previous_sink_)); }

  fs::path dir() const { return data_dir(app); }

  // Renames onto a data file fail with `code`; the quarantine's no-replace move still
  // works.
  static FileCalls failing_writes(int code) {
    FileCalls calls = system_file_calls();
    // The code is captured by value because the returned table outlives this function's parameter.
    calls.rename = [code](const char*, const char*) {
      errno = code;
      return -1;
    };
    return calls;
  }

  // Members are built in declaration order, and app's initializer reads root.path(), so root,
  // state and clock must stay above it.
  TempFolder root{"vellumo-store"};
  state::AppState state;
  RecordingClock clock;
  std::vector<LogLine> logs;
  std::vector<Event> events;
  state::AppHandle app{state, root.path(), clock, {},
                     [this](std::string_view name, std::string_view payload) {
                       events.push_back({std::string(name), std::string(payload)});
                     }};

 private:
  platform::log::Sink previous_sink_;
};

}  // namespace vellumo::store::testing
