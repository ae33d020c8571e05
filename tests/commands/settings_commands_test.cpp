/*
 * Checks how the settings are shown to the pages and how the six appearance values are saved.
 * get_config fills in defaults, makes pack paths absolute and, for the manager, adds whether the
 * hotkey is registered. save_prefs reads config.json, replaces its six values and writes the file
 * again, then sets the toolkit's colour scheme. The tests write config.json themselves and compare
 * replies or bytes, so each depends only on the file and lock state it sets up.
 */
#include "commands/settings_commands.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "commands/command_fixture.hpp"
#include "shell/hotkey.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/os_error.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;

// Offers two views of the settings: the stored file through config_on_disk, and what a page
// receives through member.
class SettingsCommands : public CommandTest {
 protected:
  store::Config config_on_disk() {
    auto config = store::deserialize_config(read_bytes(config_file()));
    EXPECT_TRUE(config) << config.error();
    return config ? *config : store::Config{};
  }
  // The reply's member, or null.
  static json::Value member(const json::Value& reply, std::string_view key) {
    // A missing key and an explicit null give the same result, so comparing with json::Value() is
    // the test for a member that is not there.
    const json::Value* v = reply.find(key);
    return v ? *v : json::Value();
  }
};

// The named form of the request. The scale is text, the palette is empty and the font is "nope";
// all of them are expected back unchanged, since the command checks no value against a list.
constexpr std::string_view kPrefs =
    R"({"prefs":{"theme":"dark","palette":"","density":"compact","scale":"137","font":"nope","codeFont":"mono"}})";

// The three packs cover the three kinds of path: a relative one is joined to the packs folder, an
// empty one stays empty because there is no file, and an absolute one elsewhere is left alone.
TEST_F(SettingsCommands, GetConfigShowsPackPathsAbsoluteAndKeepsEmptyOnes) {
  write_bytes(config_file(), R"({"hotkey":"f9","packs":[)"
                             R"({"name":"Work","locked":true,"path":"work.json","color":"red"},)"
                             R"({"name":"Loose","locked":false,"path":""},)"
                             R"({"name":"Far","locked":false,"path":"/elsewhere/far.json"}],"popupWidth":480})");
  const json::Value reply = ok("popup", "get_config");
  // A colour appears only for the pack that has one; the others get no such key, not a null.
  EXPECT_EQ(member(reply, "packs"),
            parse(R"([{"name":"Work","locked":true,"path":")" + (packs() / "work.json").string() +
                  R"(","color":"red"},{"name":"Loose","locked":false,"path":""},)"
                  R"({"name":"Far","locked":false,"path":"/elsewhere/far.json"}])"));
  EXPECT_EQ(member(reply, "hotkey"), json::Value("f9"));
  EXPECT_EQ(member(reply, "popupWidth"), json::Value(480.0));
  EXPECT_EQ(member(reply, "theme"), json::Value("system")) << "missing keys take their defaults";
  EXPECT_TRUE(fs::is_directory(packs())) << "the packs folder is made when missing";
}

// While the settings are locked, the page sees the hotkey the start registered: the
// raw one of config.json, or the old default when the file has none.
TEST_F(SettingsCommands, LockedSettingsShowTheRawHotkey) {
  // The first two rows use the same file without a hotkey: unlocked it shows the present default,
  // ctrl+alt+v, locked the old one, ctrl+shift+v. A hotkey written in the file is shown as it
  // stands.
  struct Case {
    const char* file;  // nullptr: no config.json
    bool locked;
    const char* hotkey;
  };
  const Case cases[] = {
      {R"({"theme":"dark"})", false, "ctrl+alt+v"},
      {R"({"theme":"dark"})", true, "ctrl+shift+v"},
      {nullptr, true, "ctrl+shift+v"},
      {R"({"hotkey":"f9"})", true, "f9"},
  };
  for (const auto& c : cases) {
    // Needed for the row without a file, which would otherwise find the one of the row before.
    fs::remove(config_file());
    if (c.file) write_bytes(config_file(), c.file);
    sim.state.config_locked = c.locked;
    EXPECT_EQ(member(ok("main", "get_config"), "hotkey"), json::Value(c.hotkey))
        << (c.file ? c.file : "no file") << " locked " << c.locked;
  }
}

// The manager's reply tells whether the hotkey of the settings is registered now (it
// may have been refused at start, another program holding it); the popup's has no such member.
TEST_F(SettingsCommands, TheManagerIsToldWhetherTheHotkeyIsHeld) {
  write_bytes(config_file(), R"({"hotkey":"ctrl+alt+left"})");
  const shell::Hotkey hotkey = *shell::parse_hotkey_text("ctrl+alt+left");
  EXPECT_EQ(member(ok("main", "get_config"), "hotkeyHeld"), json::Value(false)) << "not registered";
  // Some hotkey is held now, but not the one in the settings, so the answer must stay false: the
  // question is about this key, not about any registration.
  ASSERT_TRUE(sim.shell.hotkeys().register_hotkey(*shell::parse_hotkey_text("ctrl+alt+v")));
  EXPECT_EQ(member(ok("main", "get_config"), "hotkeyHeld"), json::Value(false)) << "another one registered";
  ASSERT_TRUE(sim.shell.hotkeys().register_hotkey(hotkey));
  EXPECT_EQ(member(ok("main", "get_config"), "hotkeyHeld"), json::Value(true));
  // Asked while the hotkey is held, when the manager gets true, so the missing member depends on
  // the window and not on the state of the key.
  EXPECT_EQ(member(ok("popup", "get_config"), "hotkeyHeld"), json::Value());
}

TEST_F(SettingsCommands, SavePrefsStoresTheSixValuesAsGivenAndKeepsTheRest) {
  write_bytes(config_file(), R"({"hotkey":"f9","packs":[{"name":"Work","locked":true,"path":"work.json"}],)"
                             R"("packsArranged":true,"popupSeen":true,"popupWidth":480,"popupHeight":600,)"
                             R"("updateCheck":false,"updateNotified":"0.3.0","somethingNew":1})");
  EXPECT_EQ(ok("main", "save_prefs", kPrefs), json::Value(nullptr));

  // Built field by field from the file above with the six new values; a field not set here must
  // come out as its default.
  store::Config expected;
  expected.hotkey = "f9";
  expected.packs = {{"Work", true, "work.json", std::nullopt}};
  expected.packs_arranged = true;
  expected.theme = "dark";
  // An empty value is stored as empty and does not fall back to a default.
  expected.palette = "";
  expected.density = "compact";
  expected.scale = "137";
  expected.font = "nope";
  expected.code_font = "mono";
  expected.popup_seen = true;
  expected.popup_width = 480;
  expected.popup_height = 600;
  expected.update_check = false;
  expected.update_notified = "0.3.0";
  EXPECT_EQ(config_on_disk(), expected);
  // The parsed comparison above cannot see a key the parser ignores; the bytes show that
  // "somethingNew" is gone.
  EXPECT_EQ(read_bytes(config_file()), store::config_file_form(expected)) << "unknown keys are not kept";

  // The array form, in declared order, is the same request.
  ASSERT_EQ(ok("main", "save_prefs", R"({"prefs":["light","plum","cozy","90","inter","fira"]})"),
            json::Value(nullptr));
  // Position decides in the array form: theme, palette, density, scale, font, code font. Swapping
  // two members in the declaration would silently swap their values here.
  const store::Config after = config_on_disk();
  EXPECT_EQ(std::vector<std::string>({after.theme, after.palette, after.density, after.scale, after.font,
                                      after.code_font}),
            (std::vector<std::string>{"light", "plum", "cozy", "90", "inter", "fira"}));
}

// The toolkit draws a drop-down's list in the desktop's theme: the stored theme sets its
// scheme as the pages read the theme, and a refused save leaves the scheme as it was.
TEST_F(SettingsCommands, SavedThemeSetsTheToolkitsColorScheme) {
  // The rows run in order on one shell, each starting from the scheme the last one set. "system"
  // hands the choice to the desktop, and the list ends at dark, which the refused save below
  // relies on.
  const std::pair<const char*, shell::ColorScheme> cases[] = {
      {"dark", shell::ColorScheme::dark},
      {"light", shell::ColorScheme::light},
      {"system", shell::ColorScheme::desktop},
      {"dark", shell::ColorScheme::dark},
      {"unknown", shell::ColorScheme::dark},
  };
  for (const auto& [theme, scheme] : cases) {
    const std::string prefs = std::string(R"({"prefs":[")") + theme + R"(","","","100","",""]})";
    ASSERT_EQ(ok("main", "save_prefs", prefs), json::Value(nullptr)) << theme;
    EXPECT_EQ(sim.shell.color_scheme(), scheme) << theme;
  }
  // The request asks for light while the scheme is dark, so a scheme set before the save was known
  // to succeed would show.
  sim.state.config_locked = true;
  EXPECT_EQ(refused("main", "save_prefs", R"({"prefs":["light","","","100","",""]})"),
            json::Value(std::string(store::kConfigLockedSentence)));
  EXPECT_EQ(sim.shell.color_scheme(), shell::ColorScheme::dark);
}

// Three failures in turn: locked settings, a folder that cannot be written and a file that cannot
// be read. Only the last one stops reading as well.
TEST_F(SettingsCommands, FailuresLeaveConfigJsonAsItWas) {
  const std::string file = R"({"hotkey":"f9","theme":"light"})";
  write_bytes(config_file(), file);

  sim.state.config_locked = true;
  EXPECT_EQ(refused("main", "save_prefs", kPrefs), json::Value(std::string(store::kConfigLockedSentence)));
  EXPECT_EQ(member(ok("main", "get_config"), "theme"), json::Value("light")) << "reading still works";
  // The lock has to go before the next part, or its sentence would be returned in place of the
  // write error.
  sim.state.config_locked = false;

  {
    // The write fails at config.json.tmp, before the real file is replaced, which is why the old
    // bytes survive. The block ends the refusal before the file is written again below.
    store::ScopedFileCalls refusing(refusing_writes_under(data(), EACCES));
    EXPECT_EQ(refused("main", "save_prefs", kPrefs),
              json::Value((data() / "config.json.tmp").string() + ": " + store::os_error_text(EACCES)));
  }
  EXPECT_EQ(read_bytes(config_file()), file);

  write_bytes(config_file(), "\xFF{}");
  // Both commands must give this same reason. Saving needs the stored settings too, to keep the
  // values it does not change, so it cannot go on with a file it cannot read.
  const json::Value unreadable(store::read_failure(config_file(), store::kInvalidUtf8));
  EXPECT_EQ(refused("main", "get_config"), unreadable);
  EXPECT_EQ(refused("main", "save_prefs", kPrefs), unreadable);
  EXPECT_EQ(read_bytes(config_file()), "\xFF{}") << "neither moved aside nor rewritten";
}

}  // namespace
}  // namespace vellumo::commands
