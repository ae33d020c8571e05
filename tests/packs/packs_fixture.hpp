/*
 * Gives each pack test its own folder, state, clock and handle, and builds the snippets and
 * registry entries it works on. Log lines and emitted events arrive through two callbacks and are
 * collected in vectors, which tests search by part or by name. Registry and library are saved and
 * the registry read back through the store's own functions, so tests use the same route as the
 * code under test.
 */
#pragma once
// A data folder in a fresh temporary folder, the application handle over it, a
// virtual clock, and captures of log lines and emitted events: what the pack tests
// need to run the real code against real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "state/app_handle.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "store/library_store.hpp"
#include "store/snippet.hpp"
#include "support/refusing_writes.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::packs::testing {

namespace fs = std::filesystem;

using vellumo::testing::entries;
using vellumo::testing::inode_of;
using vellumo::testing::read_bytes;
using vellumo::testing::refusing_writes_under;
using vellumo::testing::TempFolder;
using vellumo::testing::write_bytes;

inline store::Snippet prompt(std::string id, std::string title, std::string text, std::string pack,
                             std::string group = {}, std::vector<std::string> tags = {}) {
  store::Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = std::move(text);
  s.pack = std::move(pack);
  s.group = std::move(group);
  s.tags = std::move(tags);
  return s;
}

// An entry with an empty path is one without a pack file.
inline store::PackMeta pack_entry(std::string name, std::string path = {}, bool locked = false) {
  store::PackMeta entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  entry.locked = locked;
  return entry;
}

struct Event {
  std::string name;
  std::string payload;
  // Compares name and payload, so whole vectors of events can be compared at once.
  bool operator==(const Event&) const = default;
};
// Beside Event, where GoogleTest's printer finds it, so a failed comparison shows the events.
inline void PrintTo(const Event& e, std::ostream* os) { *os << e.name << " " << e.payload; }

class PacksTest : public ::testing::Test {
 protected:
  // The sink captures this and writes to logs, so it must not outlive the fixture. The previous
  // sink is kept for the destructor.
  PacksTest() {
    previous_sink_ =
        platform::log::set_sink([this](platform::log::Level, std::string_view target, std::string_view text) {
          // The views are copied into a string of the form "target|text"; the level is dropped.
          logs.push_back(std::string(target) + "|" + std::string(text));
        });
  }
  // The body runs before the members are destroyed, so no log line can reach logs after it is
  // gone.
  ~PacksTest() override { platform::log::set_sink(std::move(previous_sink_)); }

  fs::path data() const { return store::data_dir(app); }
  fs::path packs() const { return store::packs_dir(app); }

  // Writes config.json with the given registry (everything else default).
  void save_registry(std::vector<store::PackMeta> registry) {
    // Starts from a fresh Config, so each call also resets the other settings to their defaults.
    store::Config config;
    config.packs = std::move(registry);
    // A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
    ASSERT_TRUE(store::save_config(app, config));
  }
  std::vector<store::PackMeta> registry_on_disk() {
    auto config = store::load_config(app);
    EXPECT_TRUE(config) << config.error();
    // ASSERT needs a function returning void, so a failed load is recorded above and an empty
    // registry returned.
    return config ? config->packs : std::vector<store::PackMeta>{};
  }
  void save_library(const store::Library& library) { ASSERT_TRUE(store::save_library(app, library)); }

  std::vector<std::string> logs_containing(std::string_view part) const {
    std::vector<std::string> out;
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  std::vector<Event> events_named(std::string_view name) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.name == name) out.push_back(e);
    return out;
  }

  // The order of these members matters: app is built from state, root and clock, so they are
  // declared before it and destroyed after it.
  TempFolder root{"vellumo-packs"};
  state::AppState state;
  platform::sim::VirtualClock clock;
  std::vector<std::string> logs;
  std::vector<Event> events;
  // Copies both views, since the recorded event is read after the call has ended.
  state::AppHandle app{state, root.path(), clock, {}, [this](std::string_view name, std::string_view payload) {
                       events.push_back({std::string(name), std::string(payload)});
                     }};

 private:
  platform::log::Sink previous_sink_;
};

}  // namespace vellumo::packs::testing
