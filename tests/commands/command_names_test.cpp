// The command table against the commands the pages call: every one of them answers,
// and the table holds no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_fixture.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

// Every command the two pages call, in the order of the command reference.
constexpr std::string_view kPageCommands[] = {
    "get_config",        "save_prefs",         "set_hotkey",         "get_snippets",       "save_snippets",
    "add_snippet",       "update_snippet",     "patch_snippet",      "delete_snippet",     "take_notices",
    "add_pack",          "delete_pack",        "rename_pack",        "arrange_packs",      "set_pack_color",
    "set_pack_locked",   "add_pack_file",      "read_pack_file",     "show_in_folder",     "create_generated_file",
    "export_pack_file",  "import_pack_file",   "open_data_dir",      "get_autostart",      "set_autostart",
    "open_url",          "paste_snippet",      "get_clipboard_text", "set_clipboard_text", "hide_popup",
    "set_keep_open",     "edit_in_manager",    "quit_now",           "check_for_updates",  "get_update_state",
    "set_update_check",  "dismiss_update",     "install_update",     "cancel_quit",
};

// The updater's commands: their rows come with the updater, on another branch. Until
// they are in the table they are expected but not required; once there, they are
// held like any other.
constexpr std::string_view kUpdaterCommands[] = {"check_for_updates", "get_update_state", "set_update_check",
                                                 "dismiss_update", "install_update"};

bool listed(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(CommandTable, HoldsExactlyThePageCommandsOnce) {
  EXPECT_EQ(std::size(kPageCommands), 39u);
  std::set<std::string_view> rows;
  for (const CommandRow& row : command_table()) {
    EXPECT_TRUE(rows.insert(row.name).second) << row.name << " has two rows";
    EXPECT_TRUE(listed(kPageCommands, row.name)) << row.name << " is no page command";
  }
  std::vector<std::string_view> pending;
  for (std::string_view name : kPageCommands) {
    if (rows.contains(name)) continue;
    if (listed(kUpdaterCommands, name))
      pending.push_back(name);
    else
      ADD_FAILURE() << name << " has no row";
  }
  if (!pending.empty()) std::cout << "expected with the updater, not in the table yet: " << pending.size() << "\n";
}

class CommandNames : public CommandTest {};

TEST_F(CommandNames, EveryNameInTheTableAnswersAndNoNearNameDoes) {
  sim.build_popup();
  for (const CommandRow& row : command_table()) {
    auto made = sim.shell.invoke("main", row.name, parse("{}"));
    EXPECT_TRUE(made->handled) << row.name;
    if (row.run == Run::task) sim.desk.spawner().run_all();
    EXPECT_TRUE(made->result.has_value()) << row.name << " was not answered";
  }
  for (std::string_view near : {"Get_config", "get_config ", "get_confi", " quit_now", "open_urL"}) {
    auto made = sim.shell.invoke("main", near, parse("{}"));
    EXPECT_FALSE(made->handled) << near;
    EXPECT_EQ(made->result, shell::CommandResult(std::unexpected(json::Value(shell::command_not_found_text(near)))))
        << near;
  }
}

}  // namespace
}  // namespace vellumo::commands
