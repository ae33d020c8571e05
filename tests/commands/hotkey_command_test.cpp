/*
 * Runs the set_hotkey command against a real config.json and a simulated hotkey registry, and
 * checks which registrations were made and in what order, what the file holds and what the page is
 * told. A test first calls start_with, which writes the file, may register ctrl+alt+v and marks
 * the place in the registry's call log. What the command adds after that mark is compared as a
 * list, so an extra or swapped call fails the test.
 */
#include "commands/hotkey_command.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "store/config_store.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

shell::Hotkey parsed(std::string_view text) { return *shell::parse_hotkey_text(text); }

class SetHotkey : public CommandTest {
 protected:
  // config.json holding `stored` (and a key the settings do not know, which only a
  // rewrite drops), with the hotkey the set-up would have registered.
  void start_with(std::string stored, bool registered = true) {
    write_bytes(config_file(), R"({"hotkey": )" + compact(json::Value(stored)) + R"(, "unknown": 1})");
    if (registered) {
      ASSERT_TRUE(sim.shell.hotkeys().register_hotkey(parsed("ctrl+alt+v")));
    }
    // Marked after the set-up's own registration, so new_calls leaves it out. Calling start_with
    // again moves the mark.
    calls_before = sim.shell.hotkeys().calls().size();
  }
  std::vector<std::string> new_calls() {
    auto all = sim.shell.hotkeys().calls();
    return {all.begin() + static_cast<std::ptrdiff_t>(calls_before), all.end()};
  }
  std::string file() { return read_bytes(config_file()); }
  std::string stored_hotkey() { return store::load_config(sim.app)->hotkey; }
  std::vector<state::Notice> notices() {
    return sim.state.notices.with([](const std::vector<state::Notice>& n) { return n; });
  }
  static std::string arg(std::string_view text) {
    json::Object o;
    o.insert_or_assign("hotkey", std::string(text));
    return compact(json::Value(std::move(o)));
  }

  std::size_t calls_before = 0;
};

TEST_F(SetHotkey, RegistersTheNewCombinationBeforeReleasingTheOld) {
  start_with("ctrl+alt+v");
  EXPECT_EQ(ok("main", "set_hotkey", arg("ctrl+shift+k")), json::Value());
  // New first, then old: if the new combination is refused, the old one is still held and there is
  // nothing to restore.
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"register ctrl+shift+KeyK", "unregister ctrl+alt+KeyV"}));
  EXPECT_EQ(sim.shell.hotkeys().registered(), std::vector<shell::Hotkey>{parsed("ctrl+shift+k")});
  EXPECT_EQ(stored_hotkey(), "ctrl+shift+k");
  EXPECT_EQ(file().find("unknown"), std::string::npos);
}

TEST_F(SetHotkey, TheSameCombinationChangesNoRegistrationButIsStoredAsWritten) {
  struct Case {
    const char* what;
    std::string stored;
    bool registered;
    std::string sent;
    std::vector<std::string> calls;
  };
  // A stored text that is unusable counts as the default, ctrl+alt+v. Stored `v` and sent
  // `ctrl+alt+v` are therefore the same combination, already registered, and no call is made. The
  // last row has nothing registered, so the same request registers once and releases nothing.
  const Case cases[] = {
      {"unchanged and registered", "ctrl+alt+v", true, "ctrl+alt+v", {}},
      {"written with capitals", "ctrl+alt+v", true, "Ctrl+Alt+V", {}},
      {"stored text no longer parses: the default", "ctrl+alt+", true, "ctrl+alt+v", {}},
      {"stored text has no modifier: the default", "v", true, "ctrl+alt+v", {}},
      {"not registered yet", "ctrl+alt+v", false, "ctrl+alt+v", {"register ctrl+alt+KeyV"}},
  };
  // The registry outlives each round, so ctrl+alt+v is released before start_with decides whether
  // to register it again. In the first round there is nothing to release, and the result is
  // ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)sim.shell.hotkeys().unregister_hotkey(parsed("ctrl+alt+v"));
    start_with(c.stored, c.registered);
    EXPECT_EQ(ok("main", "set_hotkey", arg(c.sent)), json::Value());
    EXPECT_EQ(new_calls(), c.calls);
    // The text is kept as sent, capitals included: `Ctrl+Alt+V` is not normalised, although it is
    // the same combination.
    EXPECT_EQ(stored_hotkey(), c.sent);
    EXPECT_EQ(file().find("unknown"), std::string::npos) << "saved again";
  }
}

TEST_F(SetHotkey, ACombinationTakenElsewhereKeepsTheOldOneAndTheFile) {
  start_with("ctrl+alt+v");
  const std::string before = file();
  sim.shell.hotkeys().refuse(parsed("ctrl+alt+p"), "another program has already taken this combination");
  EXPECT_EQ(refused("main", "set_hotkey", arg("ctrl+alt+p")),
            json::Value("another program has already taken this combination"));
  EXPECT_EQ(new_calls(), std::vector<std::string>{"register ctrl+alt+KeyP failed"});
  EXPECT_EQ(sim.shell.hotkeys().registered(), std::vector<shell::Hotkey>{parsed("ctrl+alt+v")});
  // Even a rewrite with the same hotkey would show here, as it drops the unknown key.
  EXPECT_EQ(file(), before);
}

TEST_F(SetHotkey, TextsThatAreNoHotkeyAreRefusedBeforeAnythingChanges) {
  const std::string kShiftAlone =
      "Shift alone would take a typed character from every program; add Ctrl, Alt or Super";
  start_with("ctrl+alt+v");
  const std::string before = file();
  struct Case {
    std::string sent, error;
  };
  // Each message quotes the text as sent. A key with no modifier is refused even when it types
  // nothing, as F8 is. Shift counts as a modifier for that check but is refused on its own with
  // keys that type, the numpad digit included.
  const Case cases[] = {
      {"v", R"(Invalid hotkey "v": it needs a modifier (Ctrl, Alt, Shift or Super))"},
      {"F8", R"(Invalid hotkey "F8": it needs a modifier (Ctrl, Alt, Shift or Super))"},
      {"ctrl+alt+", R"(Invalid hotkey "ctrl+alt+": Found empty token while parsing hotkey: ctrl+alt+)"},
      {"ctrl+a+b",
       R"(Invalid hotkey "ctrl+a+b": Invalid hotkey format: "ctrl+a+b", an hotkey should have the modifiers first )"
       R"(and only one main key, for example: "Shift + Alt + K")"},
      {"ctrl+wibble", R"(Invalid hotkey "ctrl+wibble": "wibble" is not recognised as a key for a hotkey)"},
      // Shift alone with a key that types: the grab would take that character everywhere.
      {"shift+a", R"(Invalid hotkey "shift+a": )" + kShiftAlone},
      {"Shift+Space", R"(Invalid hotkey "Shift+Space": )" + kShiftAlone},
      {"shift+7", R"(Invalid hotkey "shift+7": )" + kShiftAlone},
      {"shift+/", R"(Invalid hotkey "shift+/": )" + kShiftAlone},
      {"shift+numpad5", R"(Invalid hotkey "shift+numpad5": )" + kShiftAlone},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("main", "set_hotkey", arg(c.sent)), json::Value(c.error)) << c.sent;
  EXPECT_TRUE(new_calls().empty());
  EXPECT_EQ(file(), before);
}

TEST_F(SetHotkey, LockedOrUnwritableSettings) {
  start_with("ctrl+alt+v");
  const std::string before = file();
  // The lock is checked before the registry is touched, so a locked file can't leave a new
  // combination active.
  sim.state.config_locked = true;
  EXPECT_EQ(refused("main", "set_hotkey", arg("ctrl+alt+k")), json::Value(std::string(store::kConfigLockedSentence)));
  EXPECT_TRUE(new_calls().empty()) << "nothing registered or released";
  sim.state.config_locked = false;

  // The write fails: the new combination stays active for this launch, the file keeps the old.
  store::ScopedFileCalls scoped(refusing_writes_under(data(), EACCES));
  // Two failures at once: the old combination can't be released and the file can't be written. The
  // failed release doesn't stop the command from trying to save, and the page hears of the write.
  sim.shell.hotkeys().fail_unregister("not released");
  // The path is that of the temporary file, where the write is attempted first; config.json itself
  // is not opened for it.
  EXPECT_EQ(refused("main", "set_hotkey", arg("ctrl+alt+k")),
            json::Value((data() / "config.json.tmp").string() + ": Permission denied (os error 13)"));
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"register ctrl+alt+KeyK", "unregister ctrl+alt+KeyV failed"}));
  EXPECT_EQ(file(), before);
  EXPECT_TRUE(notices().empty());
}

TEST_F(SetHotkey, ASuccessfulChangeToALayoutCharacterRaisesTheLayoutNotice) {
  sim.desk.layouts().add_layout({0x4070407, "German", std::nullopt, std::nullopt});
  sim.desk.layouts().set_char(0x4070407, 'Q', false, "@");
  start_with("ctrl+alt+v");
  sim.shell.hotkeys().refuse(parsed("ctrl+alt+q"), "taken");
  EXPECT_EQ(refused("main", "set_hotkey", arg("ctrl+alt+q")), json::Value("taken"));
  EXPECT_TRUE(notices().empty()) << "a failed change never warns";
  // Passing nullopt lifts the refusal, so the same request now succeeds and the notice can be tied
  // to that success.
  sim.shell.hotkeys().refuse(parsed("ctrl+alt+q"), std::nullopt);
  EXPECT_EQ(ok("main", "set_hotkey", arg("ctrl+alt+q")), json::Value());
  const auto raised = notices();
  // ASSERT, because the lines below index the first notice.
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].kind, "hotkey-layout");
  EXPECT_EQ(raised[0].message,
            "On your German keyboard layout, Ctrl+Alt+Q is how you type @, and Vellumo takes it while it runs. "
            "Choose another combination under Settings → Global hotkey.");
}

}  // namespace
}  // namespace vellumo::commands
