// Picks into terminals, each running a program that reads the terminal raw (as a
// shell's line editor does): the prompt's text arrives, pasted with the keystroke the
// terminal pastes with, and never a Ctrl+V (byte 0x16), which a shell would take as
// "insert the next key literally"; an auto-enter prompt's Enter follows its text.
#include <gtest/gtest.h>

#include "acceptance/program.hpp"

namespace vellumo::testing {
namespace {

// A terminal emulator running the raw reader: its window, and the bytes the reader got.
class Terminal {
 public:
  // `command` starts the terminal; the reader's command follows it.
  Terminal(std::vector<std::string> command, const acceptance_fs::path& read_file) : file_(read_file) {
    command.push_back(VELLUMO_RAW_READER);
    command.push_back(file_.string());
    process_ = std::make_unique<HelperProcess>(command);
    if (!XInspector::wait_for([&] { return read_lines().has_value(); }, kDeadline)) return;
    HelperProcess search({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(process_->pid())});
    if (auto id = search.read_line(kDeadline)) window_ = std::stoul(*id);
  }

  Window window() const { return window_; }
  bool activate(XInspector& x) { return bring_to_front(x, window_); }

  // Everything the reader got since the last forget().
  std::string received() const { return read_lines().value_or(std::string()).substr(forgotten_); }

  // Drops what came so far: the summon's hotkey, caught while the program held the
  // keyboard on a busy machine, may be typed again into the window in front.
  void forget() {
    forgotten_ = read_lines().value_or(std::string()).size();
    seen_ = 0;
  }

  // What the reader holds once more has come than at the last call, and nothing more
  // for a moment; nullopt when nothing came in time.
  std::optional<std::string> next_paste(std::chrono::milliseconds within) {
    std::string now;
    if (!XInspector::wait_for([&] { return (now = received()).size() > seen_; }, within)) return std::nullopt;
    while (XInspector::wait_for([&] { return received().size() > now.size(); }, std::chrono::milliseconds(300)))
      now = received();
    seen_ = now.size();
    return now;
  }

 private:
  // The bytes of the reader's lines after READY; nullopt until it is ready.
  std::optional<std::string> read_lines() const {
    std::istringstream lines(read_file(file_));
    std::string line;
    if (!std::getline(lines, line) || line != "READY") return std::nullopt;
    std::string bytes;
    while (std::getline(lines, line)) bytes += from_hex(line);
    return bytes;
  }

  acceptance_fs::path file_;
  std::unique_ptr<HelperProcess> process_;
  Window window_ = 0;
  std::size_t forgotten_ = 0;
  std::size_t seen_ = 0;
};

// xterm pastes only the primary selection (Shift+Insert), lxterminal is one of the VTE
// terminals (Ctrl+Shift+V): each gets the prompt, then an auto-enter prompt and its
// Enter, from one program.
TEST_F(Program, APickPastesIntoATerminalWithTheKeystrokeItPastesWith) {
  write_library(with_auto_enter_prompt("Run the checks", "make check"));

  const acceptance_fs::path config = home_ / "terminal-config";
  const struct {
    const char* name;
    std::vector<std::string> command;
  } cases[] = {
      {"xterm", {"xterm", "-e"}},
      {"lxterminal", {"env", "XDG_CONFIG_HOME=" + config.string(), "lxterminal", "--no-remote", "-e"}},
  };
  std::vector<std::unique_ptr<Terminal>> terminals;
  for (const auto& c : cases) {
    terminals.push_back(std::make_unique<Terminal>(c.command, home_ / (std::string(c.name) + "-read.txt")));
    ASSERT_NE(terminals.back()->window(), 0u) << c.name << " did not start";
  }
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(*terminals.front(), app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";

  const std::string question = "Ask me your questions one at a time.";
  for (std::size_t i = 0; i < terminals.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Terminal& terminal = *terminals[i];
    ASSERT_TRUE(summon_over(terminal, app, popup));
    terminal.forget();
    EXPECT_EQ(pick(terminal, popup, "one question"), question) << "no Ctrl+V (0x16) and no other byte";

    ASSERT_TRUE(summon_over(terminal, app, popup));
    terminal.forget();
    ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "run the checks"}), 0);
    ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Return"}), 0);
    EXPECT_TRUE(XInspector::wait_for([&] { return terminal.received().ends_with("\r"); }, kDeadline));
    EXPECT_EQ(terminal.received(), "make check\r") << "the text, then Enter; no Ctrl+V (0x16)";
  }
}

}  // namespace
}  // namespace vellumo::testing
