// Start with login as an XDG autostart entry: written so that the session's own
// parser starts exactly this program with "--hidden", and read back with the
// user's own switch-off respected.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "platform/x11/xdg_autostart.hpp"

namespace vellumo::platform::x11 {
namespace {

namespace fs = std::filesystem;

// Checks the autostart entry from the outside: each test lets XdgAutostart write a real file, then
// inspects it as the session would or damages it as a user or a fault might. SetUp points
// XDG_CONFIG_HOME at a fresh temporary folder, so the tests must build their XdgAutostart after it
// and the entry lands under config_. TearDown removes the folder again, and launch_argv turns an
// entry back into the argument list to compare.
class X11Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/vellumo-config-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    config_ = pattern;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(config_, ec);
  }

  // The command line the session runs for the entry: the key file's Exec value,
  // "%%" turned into "%", split by the shell-like rules of desktop entries.
  static std::vector<std::string> launch_argv(const fs::path& entry) {
    // Two layers are undone in order: GLib resolves the key file's own escapes when it returns the
    // string, then the shell parser removes the quoting. A load or parse failure leaves the result
    // empty, which cannot equal the expected arguments.
    GKeyFile* file = g_key_file_new();
    std::vector<std::string> out;
    if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
      gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
      std::string expanded;
      for (const char* c = exec; c && *c; ++c) {
        expanded += *c;
        // Skips the second sign of a pair: "100%%/a" becomes "100%/a", while a lone "%" stays.
        if (*c == '%' && c[1] == '%') ++c;
      }
      gchar** argv = nullptr;
      if (exec && g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr))
        for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
      g_strfreev(argv);
      g_free(exec);
    }
    g_key_file_free(file);
    return out;
  }

  fs::path config_;
};

TEST_F(X11Autostart, TheEntryStartsThisProgramWithHiddenWhateverItsPathHolds) {
  for (const char* name : {"bin/vellumo", "My Apps/Vellumo App", "o'neil/$HOME/100%/a\"b\\c;`x`"}) {
    SCOPED_TRACE(name);
    const std::string program = (config_ / name).string();
    XdgAutostart autostart("app.vellumo.desktop", "Vellumo", program);
    ASSERT_TRUE(autostart.enable());
    const fs::path entry = config_ / "autostart" / "app.vellumo.desktop.desktop";
    ASSERT_EQ(autostart.entry_path(), entry);
    EXPECT_EQ(launch_argv(entry), (std::vector<std::string>{program, "--hidden"}));
  }
}

TEST_F(X11Autostart, EnableDisableAndTheUsersOwnSwitchOff) {
  XdgAutostart autostart("app.vellumo.desktop", "Vellumo", "/usr/bin/vellumo");
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_FALSE(autostart.disabled_by_user());

  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true);
  const fs::path entry = autostart.entry_path();
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));

  for (const char* switch_off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    SCOPED_TRACE(switch_off);
    // Writes the entry afresh, so that "Hidden=true" from the first round cannot decide the
    // second.
    ASSERT_TRUE(autostart.enable());
    std::string text;
    {
      std::ifstream in(entry);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The session's settings rewrite the entry with the key switched.
    if (auto at = text.find("X-GNOME-Autostart-enabled=true"); at != std::string::npos) text.erase(at, 31);
    // The temporary stream truncates the file and closes at the end of this statement, so the new
    // text is complete before is_enabled reads it.
    std::ofstream(entry) << text << switch_off << "\n";
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disabled_by_user());
  }

  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true) << "switching it on again rewrites the entry";
  EXPECT_FALSE(autostart.disabled_by_user());
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable()) << "removing an absent entry is no failure";
}

TEST_F(X11Autostart, FailuresAreSentencesNamingTheEntry) {
  XdgAutostart autostart("app.vellumo.desktop", "Vellumo", "/usr/bin/vellumo");
  const fs::path entry = autostart.entry_path();
  fs::create_directories(entry.parent_path());
  std::ofstream(entry) << "this is not a desktop entry\n";
  auto read = autostart.is_enabled();
  // Asks for no answer at all: a result that holds false, meaning switched off, would fail here.
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("Couldn't read the autostart entry " + entry.string() + ": ")) << read.error();

  // The broken file has to go first, since create_directories cannot make a folder where a file
  // stands.
  fs::remove(entry);
  fs::create_directories(entry / "blocker");  // a folder where the file should go
  auto written = autostart.enable();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Couldn't write the autostart entry " + entry.string() + ": "))
      << written.error();
}

}  // namespace
}  // namespace vellumo::platform::x11
