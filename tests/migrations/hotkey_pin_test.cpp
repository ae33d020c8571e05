/*
 * Tests pin_default_hotkey, which writes the old default ctrl+shift+v into config.json when there
 * is existing data but no hotkey, so that those users keep it. The tests arrange the current
 * folder, pass in whether the data folder move succeeded, and check the return value, the file's
 * bytes and the log. True also covers cases where nothing needed writing; false follows a failed
 * move, read or write.
 */
#include "migrations/hotkey_pin.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "migrations/migration_fixture.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/os_error.hpp"

namespace vellumo::migrations::testing {
namespace {

class HotkeyPinTest : public MigrationTest {
 protected:
  fs::path config() const { return current() / "config.json"; }
};

TEST_F(HotkeyPinTest, AfterAFailedMoveNothingIsTouched) {
  // "{}" has no hotkey and would get one after a successful move, so unchanged bytes show that the
  // failed move alone holds the write back.
  write_bytes(config(), "{}");
  EXPECT_FALSE(pin_default_hotkey(app_, /*moved=*/false));
  EXPECT_EQ(read_bytes(config()), "{}");
  EXPECT_EQ(log_, (std::vector<std::string>{"WARN vellumo_lib::migrations: the data folder move failed; leaving "
                                            "config.json alone this launch"}));
}

TEST_F(HotkeyPinTest, FirstRunKeepsTheNewDefault) {
  EXPECT_TRUE(pin_default_hotkey(app_, true));
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(HotkeyPinTest, MissingSettingsBesideALibraryGetTheOldDefault) {
  write_bytes(current() / "snippets.json", "[]");
  EXPECT_TRUE(pin_default_hotkey(app_, true));
  // A missing file is created from the full defaults with only the hotkey changed, not as an
  // object with that single key.
  store::Config expected;
  expected.hotkey = "ctrl+shift+v";
  EXPECT_EQ(read_bytes(config()), store::config_file_form(expected));
}

// The members come out sorted by key, unknown ones and their numbers included.
TEST_F(HotkeyPinTest, SettingsWithoutAHotkeyGetItAndComeOutSorted) {
  // Compared byte for byte: "hotkey" lands between "density" and "packs", 420.0 keeps its
  // fraction, and 18446744073709551615, the largest unsigned 64-bit value, would be rounded if it
  // passed through a double.
  constexpr std::string_view kSorted = R"({
  "codeFont": "mono",
  "density": "compact",
  "hotkey": "ctrl+shift+v",
  "packs": [],
  "popupWidth": 420.0,
  "zz": {
    "big": 18446744073709551615,
    "neg": -3,
    "x": 1.5
  }
})";
  for (std::string_view bom : {"", "\xEF\xBB\xBF"}) {
    // Written anew on each pass, since the previous one left a pinned file. Both inputs must give
    // the same output, so the byte-order mark is dropped on rewriting.
    write_bytes(config(), std::string(bom) +
                             R"({"zz":{"x":1.5,"neg":-3,"big":18446744073709551615},"popupWidth":420.0,)"
                             R"("density":"compact","packs":[],"codeFont":"mono"})");
    EXPECT_TRUE(pin_default_hotkey(app_, true));
    EXPECT_EQ(read_bytes(config()), kSorted) << "with byte-order mark: " << !bom.empty();
    EXPECT_EQ(store::load_config(app_)->hotkey, "ctrl+shift+v");
  }
}

// Files that have a hotkey, or are no settings object, are left to load_config.
TEST_F(HotkeyPinTest, OtherFilesAreLeftAsTheyAre) {
  // A null hotkey counts as present. The last entry is not valid UTF-8.
  for (std::string_view content : {R"({"hotkey":null})", R"({"hotkey":"f9"})", "[]", R"({"theme":)", "",
                                   "{\"theme\":\"\xFF\"}"}) {
    write_bytes(config(), content);
    EXPECT_TRUE(pin_default_hotkey(app_, true)) << content;
    EXPECT_EQ(read_bytes(config()), content);
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(HotkeyPinTest, ReadOrWriteFailureIsLoggedAndLeavesTheSettingsAlone) {
  const std::string kLine =
      "WARN vellumo_lib::migrations: couldn't pin the old default hotkey into config.json: " +
      store::os_error_text(EISDIR);
  fs::create_directories(config());  // cannot be read
  EXPECT_FALSE(pin_default_hotkey(app_, true));

  // Works because the folder is empty. The second half then fails on the write instead of the
  // read, with the same EISDIR, hence the same log line twice.
  fs::remove(config());
  write_bytes(config(), "{}");
  fs::create_directories(current() / "config.json.tmp");  // cannot be written
  EXPECT_FALSE(pin_default_hotkey(app_, true));
  EXPECT_EQ(read_bytes(config()), "{}");

  EXPECT_EQ(log_, (std::vector<std::string>{kLine, kLine}));
}

}  // namespace
}  // namespace vellumo::migrations::testing
