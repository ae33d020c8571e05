/*
 * Runs the commands that read, show, create, export and import pack files against real files in a
 * test folder, with the clock, the dialogs and the file manager simulated. read_pack_file,
 * show_in_folder and create_generated_file answer within the call and are checked through ok and
 * refused. Export and import answer only after a queued task has run, so they go through run_task.
 * A scripted dialog answer serves one call, and a dialog with none left counts as cancelled.
 * Errors are compared as complete sentences, including the system's error numbers.
 */
#include "commands/pack_file_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "packs/pack_file_format.hpp"
#include "store/library_store.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

class PackFileCommands : public CommandTest {
 protected:
  // A task's call, answered once the queued task has run.
  shell::CommandResult run_task(std::string_view name, std::string_view args = "{}") {
    // The order is the check: the call must be handled but unanswered until run_all has worked
    // through the queue. A command that opened its dialog inside the call would already have a
    // result at the second expectation.
    auto made = sim.shell.invoke("main", name, parse(args));
    EXPECT_TRUE(made->handled);
    EXPECT_FALSE(made->result.has_value()) << name << " answered before its task ran";
    sim.desk.spawner().run_all();
    EXPECT_TRUE(made->result.has_value()) << name;
    // If the task gave no answer, the caller gets an error reading "no answer" instead of a read
    // from an empty optional. A null reply is different: it is a result that holds a JSON null.
    return made->result.value_or(shell::CommandResult(std::unexpected(json::Value("no answer"))));
  }
  // {"<key>": "<text>", ...} as the page writes it.
  static std::string object_of(std::vector<std::pair<std::string, std::string>> members) {
    // Building a JSON value instead of joining strings gets quotes and control characters in paths
    // and texts escaped. If a key is given twice, the last text wins.
    json::Object o;
    for (auto& [key, text] : members) o.insert_or_assign(key, std::move(text));
    return compact(json::Value(std::move(o)));
  }
  static std::string path_arg(const fs::path& path) { return object_of({{"path", path.string()}}); }
};

TEST_F(PackFileCommands, ReadPackFileReadsOnlyFilesReallyInsideTheDataFolder) {
  // The file starts with a UTF-8 byte order mark, and the reply below must still contain it: the
  // text is handed over as stored.
  write_bytes(packs() / "work.json", "\xEF\xBB\xBF{\"name\": \"Work\"}");
  const fs::path outside = sim.desk.data_root() / "outside.json";
  write_bytes(outside, "{\"name\": \"Secret\"}");
  // The link lies inside the data folder but leads out of it, so comparing the path as written
  // would let it through. It is refused by where it leads, and the message names the link and not
  // its target.
  ASSERT_EQ(::symlink(outside.c_str(), (packs() / "link.json").c_str()), 0);

  EXPECT_EQ(ok("main", "read_pack_file", path_arg(packs() / "work.json")),
            json::Value("\xEF\xBB\xBF{\"name\": \"Work\"}"));
  EXPECT_EQ(refused("main", "read_pack_file", path_arg(packs() / "link.json")),
            json::Value((packs() / "link.json").string() + " is outside the Vellumo data folder"));
  EXPECT_EQ(refused("main", "read_pack_file", path_arg(outside)),
            json::Value(outside.string() + " is outside the Vellumo data folder"));
  // The data folder itself passes the location check and fails only when it is read, so the
  // sentence is the system's own, with number 21 (EISDIR on Linux).
  EXPECT_EQ(refused("main", "read_pack_file", path_arg(data())),
            json::Value(data().string() + ": Is a directory (os error 21)"));
  EXPECT_EQ(refused("main", "read_pack_file", R"({"path":null})"),
            json::Value("invalid args `path` for command `read_pack_file`: invalid type: null, expected a string"));
}

TEST_F(PackFileCommands, ShowInFolderHandsTheResolvedFileToTheFileManager) {
  write_bytes(packs() / "work.json", "{}");
  // The ".." is resolved before the path is handed over: the list checked at the end holds the
  // plain packs/work.json.
  EXPECT_EQ(ok("main", "show_in_folder", path_arg(packs() / ".." / "packs" / "work.json")), json::Value());
  EXPECT_EQ(refused("main", "show_in_folder", path_arg(sim.desk.data_root())),
            json::Value(sim.desk.data_root().string() + " is outside the Vellumo data folder"));
  sim.desk.shell_open().fail_show_item("No such interface (os error 38)");
  EXPECT_EQ(refused("main", "show_in_folder", path_arg(packs() / "work.json")),
            json::Value("No such interface (os error 38)"));
  // The refused path never reached the file manager; the failed one did.
  EXPECT_EQ(sim.desk.shell_open().shown_items(),
            (std::vector<fs::path>{packs() / "work.json", packs() / "work.json"}));
}

TEST_F(PackFileCommands, ScratchFilesHoldThePackOrAnEmptyListUnderNamesOfTheSecond) {
  store::Library library = {prompt("w1", "Review"), prompt("h1", "Home one", "Home"), prompt("w2", "Summary")};
  ASSERT_TRUE(store::save_library(sim.app, library));
  const fs::path generated = packs() / "generated";
  // Repeats the naming rule, whole seconds since the epoch, from the simulated clock. That clock
  // stands still between calls, so all five files compete for the same second.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           sim.desk.clock().wall_now().time_since_epoch())
                           .count();
  const std::string base = (generated / ("generated-" + std::to_string(seconds))).string();

  struct Case {
    const char* args;
    std::string file;
    std::string content;
  };
  // The rows depend on their order, since each takes the next free name: the plain one first, then
  // -2, -3 and so on, with no -1. Without a name the content is an empty list. A name that matches
  // no pack gives a pack file with that name and no prompts.
  const Case cases[] = {
      {R"({})", base + ".json", "[]"},
      {R"({"name":null})", base + "-2.json", "[]"},
      {R"({"name":"Work"})", base + "-3.json",
       packs::render_pack_file("Work", packs::pack_export_entries(library, "Work"))},
      {R"({"name":"Nobody"})", base + "-4.json", packs::render_pack_file("Nobody", {})},
      {R"({"name":"work"})", base + "-5.json", packs::render_pack_file("work", {})},  // exact names only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ok("main", "create_generated_file", c.args), json::Value(c.file)) << c.args;
    EXPECT_EQ(read_bytes(c.file), c.content) << c.args;
  }
  // Read again after four more files were made in the same second, to show that none of them
  // overwrote the first.
  EXPECT_EQ(read_bytes(base + ".json"), "[]");
  EXPECT_EQ(entries(generated).size(), 5u);

  // The next second starts its own names again.
  sim.desk.clock().set_wall(sim.desk.clock().wall_now() + std::chrono::seconds(1));
  EXPECT_EQ(ok("main", "create_generated_file"),
            json::Value((generated / ("generated-" + std::to_string(seconds + 1) + ".json")).string()));
}

TEST_F(PackFileCommands, ScratchFileFailuresAreTheLibrarysOrTheSystemsSentence) {
  // A directory in the file's place makes reading fail even for a user whom permission bits would
  // not stop.
  fs::create_directories(library_file());  // snippets.json that cannot be read
  EXPECT_EQ(refused("main", "create_generated_file", R"({"name":"Work"})"),
            json::Value(library_file().string() + ": Is a directory (os error 21)"));
  // Without a name the library is not read at all.
  EXPECT_TRUE(ok("main", "create_generated_file").is_string());

  // The call above has just created this folder, so it must go before a plain file can take its
  // name. Creating the folder then fails, and that sentence comes without a path in front.
  fs::remove_all(packs() / "generated");
  write_bytes(packs() / "generated", "a file where the folder goes");
  EXPECT_EQ(refused("main", "create_generated_file"), json::Value("Not a directory (os error 20)"));
}

TEST_F(PackFileCommands, ExportProposesTheStemAndWritesTheTextUnchanged) {
  const fs::path chosen = sim.desk.data_root() / "export" / "mine.json";
  // The target folder has to exist beforehand, because exporting does not create it; the "missing"
  // folder further down shows the resulting error.
  fs::create_directories(chosen.parent_path());
  struct Case {
    const char* name;
    const char* proposed;
  };
  // The name is lowercased and its space becomes a hyphen. "!!!" leaves nothing usable, so "pack"
  // takes its place. CON is a reserved device name on Windows and gets "-pack" added.
  const Case cases[] = {{"Code Review", "code-review.json"}, {"!!!", "pack.json"}, {"CON", "con-pack.json"}};
  for (const auto& c : cases) {
    sim.shell.dialogs().script_save(std::optional<fs::path>(chosen));
    const std::string text = std::string("\xEF\xBB\xBF{\"name\": \"") + c.name + "\"}";
    const std::string args = object_of({{"name", c.name}, {"text", text}});
    EXPECT_EQ(run_task("export_pack_file", args), json::Value(chosen.string())) << c.name;
    EXPECT_EQ(read_bytes(chosen), text);
    const auto request = sim.shell.dialogs().requests().back();
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.proposed_name, c.proposed);
    EXPECT_EQ(request.filter.name, "JSON pack");
    EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"json"});
  }

  // Cancelled: null, nothing written.
  write_bytes(chosen, "kept");
  // The three rounds above used up their scripted answers, so this dialog counts as cancelled.
  EXPECT_EQ(run_task("export_pack_file", R"({"name":"Work","text":"new"})"), json::Value());
  EXPECT_EQ(read_bytes(chosen), "kept");

  // A write failure names the chosen path; the file there keeps its bytes.
  const fs::path nowhere = sim.desk.data_root() / "missing" / "out.json";
  sim.shell.dialogs().script_save(std::optional<fs::path>(nowhere));
  EXPECT_EQ(run_task("export_pack_file", R"({"name":"Work","text":"new"})"),
            shell::CommandResult(std::unexpected(json::Value(nowhere.string() + ": No such file or directory (os error 2)"))));
  // A dialog that cannot be shown is an error with its own sentence, unlike a cancelled one, which
  // is a successful null.
  sim.shell.dialogs().script_save(std::unexpected(std::string("the dialog could not be shown")));
  EXPECT_EQ(run_task("export_pack_file", R"({"name":"Work","text":"new"})"),
            shell::CommandResult(std::unexpected(json::Value("the dialog could not be shown"))));
}

TEST_F(PackFileCommands, ImportReplysTheChosenTextOrNullAndNeverThePath) {
  const fs::path folder = sim.desk.data_root() / "downloads";
  // The byte order mark and the code fence must both come back in the reply: the command passes
  // the text on without cleaning or parsing it.
  write_bytes(folder / "pack.json", "\xEF\xBB\xBF```json\n[]\n```");
  // A lone E9 byte is an accented letter in Latin-1 but not valid UTF-8, so this file is refused.
  // The sentence expected below names neither the file nor its folder.
  write_bytes(folder / "latin1.json", "{\"name\": \"Caf\xE9\"}");

  sim.shell.dialogs().script_open(std::optional<fs::path>(folder / "pack.json"));
  EXPECT_EQ(run_task("import_pack_file"), json::Value("\xEF\xBB\xBF```json\n[]\n```"));
  sim.shell.dialogs().script_open(std::optional<fs::path>(folder / "latin1.json"));
  EXPECT_EQ(run_task("import_pack_file"),
            shell::CommandResult(std::unexpected(json::Value("stream did not contain valid UTF-8"))));
  EXPECT_EQ(run_task("import_pack_file"), json::Value());  // nothing scripted: cancelled
  // The first request is inspected here. It must be an open dialog, with the same filter name that
  // export uses.
  const auto request = sim.shell.dialogs().requests().front();
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.filter.name, "JSON pack");
}

}  // namespace
}  // namespace vellumo::commands
