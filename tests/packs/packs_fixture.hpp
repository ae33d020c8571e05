#pragma once
// A data folder in a fresh temporary folder, the application handle over it, a
// virtual clock, and captures of log lines and emitted events: what the pack tests
// need to run the real code against real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/app_handle.hpp"
#include "platform/log.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "store/library_store.hpp"
#include "store/snippet.hpp"

namespace vellumo::packs::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vellumo-packs-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Names in a folder, sorted; empty when the folder does not exist.
inline std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The inode of a file: write_atomic gives a rewritten file a new one.
inline ino_t inode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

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

inline store::PackMeta pack_entry(std::string name, std::string path = {}, bool locked = false) {
  store::PackMeta entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  entry.locked = locked;
  return entry;
}

// The system calls with every file creation inside `folder` refused with `code`:
// what a folder the user cannot write to does. The tests run as root, where a
// read-only mode does not stop a write, so the refusal is made at the seam.
inline store::FileCalls refusing_writes_under(const fs::path& folder, int code) {
  store::FileCalls calls = store::system_file_calls();
  const std::string prefix = folder.string() + "/";
  calls.open = [prefix, code](const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) && std::string_view(path).starts_with(prefix)) {
      errno = code;
      return -1;
    }
    return store::system_file_calls().open(path, flags, mode);
  };
  return calls;
}

struct Event {
  std::string name;
  std::string payload;
  bool operator==(const Event&) const = default;
};

class PacksTest : public ::testing::Test {
 protected:
  PacksTest() {
    previous_sink_ =
        platform::log::set_sink([this](platform::log::Level, std::string_view target, std::string_view text) {
          logs.push_back(std::string(target) + "|" + std::string(text));
        });
  }
  ~PacksTest() override { platform::log::set_sink(std::move(previous_sink_)); }

  fs::path data() const { return store::data_dir(app); }
  fs::path packs() const { return store::packs_dir(app); }

  // Writes config.json with the given registry (everything else default).
  void save_registry(std::vector<store::PackMeta> registry) {
    store::Config config;
    config.packs = std::move(registry);
    ASSERT_TRUE(store::save_config(app, config));
  }
  std::vector<store::PackMeta> registry_on_disk() {
    auto config = store::load_config(app);
    EXPECT_TRUE(config) << config.error();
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

  TempFolder root;
  lib::AppState state;
  platform::sim::VirtualClock clock;
  std::vector<std::string> logs;
  std::vector<Event> events;
  lib::AppHandle app{state, root.path(), clock, {}, [this](std::string_view name, std::string_view payload) {
                       events.push_back({std::string(name), std::string(payload)});
                     }};

 private:
  platform::log::Sink previous_sink_;
};

}  // namespace vellumo::packs::testing
