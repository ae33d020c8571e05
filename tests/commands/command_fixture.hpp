#pragma once
// The simulated application with the program's command handler, for the suites that
// call the real command bodies against real files in a temporary data folder, as the
// pages do: by name, with JSON arguments, from a window label.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatch.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "shell/command.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "store/snippet.hpp"
#include "support/refusing_writes.hpp"
#include "support/sim_app.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::store {
// Failures show the prompt as the library file holds it.
inline void PrintTo(const Snippet& snippet, std::ostream* os) {
  json::Writer writer;
  write_snippet(writer, snippet);
  *os << writer.text();
}
}  // namespace vellumo::store

namespace vellumo::commands::testing {

namespace fs = std::filesystem;

inline json::Value parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

inline std::string compact(const json::Value& value) { return json::write(value, json::Style::compact); }

using vellumo::testing::entries;
using vellumo::testing::inode_of;
using vellumo::testing::read_bytes;
using vellumo::testing::refusing_writes_under;
using vellumo::testing::write_bytes;

inline store::Snippet prompt(std::string id, std::string title, std::string pack = "Work") {
  store::Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = "Text of " + s.title;
  s.pack = std::move(pack);
  return s;
}

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    sim.shell.set_command_handler([this](shell::CommandCall& c) { return dispatch_command(sim.app, c); });
  }

  // A page's call from `window`; its answer (a task command's once its task has run).
  shell::CommandResult call(std::string_view window, std::string_view name, std::string_view args = "{}") {
    auto made = sim.shell.invoke(window, name, parse(args));
    EXPECT_TRUE(made->handled) << name;
    if (!made->result) sim.desk.spawner().run_all();
    EXPECT_TRUE(made->result.has_value()) << name;
    return made->result.value_or(shell::CommandResult(std::unexpected(json::Value("no answer"))));
  }
  // The answer's value, failing the test when the call was refused.
  json::Value ok(std::string_view window, std::string_view name, std::string_view args = "{}") {
    auto answer = call(window, name, args);
    EXPECT_TRUE(answer) << name << " " << args << " refused: " << compact(answer.error());
    return answer ? std::move(*answer) : json::Value();
  }
  // The refusal's value, failing the test when the call succeeded.
  json::Value refused(std::string_view window, std::string_view name, std::string_view args = "{}") {
    auto answer = call(window, name, args);
    EXPECT_FALSE(answer) << name << " " << args << " succeeded";
    return answer ? json::Value() : std::move(answer.error());
  }

  fs::path data() { return store::data_dir(sim.app); }
  fs::path packs() { return store::packs_dir(sim.app); }
  fs::path config_file() { return store::config_path(sim.app); }
  fs::path library_file() { return store::library_path(sim.app); }

  vellumo::testing::SimApp sim;
};

}  // namespace vellumo::commands::testing
