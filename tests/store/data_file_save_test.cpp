// A failed save of either data file names the file that could not be written, in
// the error the user reads and in the log, every time; the first save that works
// after it is logged too, and later ones are not.
#include "store/data_file_save.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "store/config_store.hpp"
#include "store/library_store.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

class DataFileSaveTest : public StoreTest {
 protected:
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& l : logs)
      if (l.level == platform::log::Level::Warn) out.push_back(l.target + "|" + l.text);
    return out;
  }
};

TEST_F(DataFileSaveTest, AFailedSaveNamesTheFileAndIsLoggedUntilASaveWorksAgain) {
  const struct {
    const char* file;
    const char* what;
    std::function<std::expected<void, std::string>(const state::AppHandle&)> save;
  } stores[] = {
      {"snippets.json", "the library", [](const state::AppHandle& a) { return save_library(a, {}); }},
      {"config.json", "the settings", [](const state::AppHandle& a) { return save_config(a, default_config()); }},
  };
  for (const auto& store : stores) {
    SCOPED_TRACE(store.file);
    logs.clear();
    const std::string target = (dir() / store.file).string();
    const std::string tmp = target + ".tmp";

    // The temporary file cannot be made (a folder holds its name): it is what is named.
    fs::create_directory(tmp);
    auto saved = store.save(app);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), tmp + ": Is a directory (os error 21)");
    fs::remove(tmp);
    // The rename is refused: the file itself is named, and logged again.
    {
      ScopedFileCalls scoped(failing_writes(EPERM));
      saved = store.save(app);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), target + ": Operation not permitted (os error 1)");
    }
    ASSERT_TRUE(store.save(app));
    ASSERT_TRUE(store.save(app));

    const std::string what = store.what;
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "vellumo_lib::store|couldn't save " + what + ": " + tmp + ": Is a directory (os error 21)",
                              "vellumo_lib::store|couldn't save " + what + ": " + target +
                                  ": Operation not permitted (os error 1)",
                              "vellumo_lib::store|saved " + what + " again: " + target,
                          }));
  }
}

}  // namespace
}  // namespace vellumo::store::testing
