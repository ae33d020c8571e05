// Entries that are no data file where config.json or snippets.json belongs: a FIFO
// (whose read would wait for ever), a link to /dev/zero (endless bytes), a file far
// over the size cap. Loading finishes, the entry is moved aside like a corrupt file
// with its notice, and the other file is untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/config_store.hpp"
#include "store/library_store.hpp"
#include "store/notices.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"
#include "store_fixture.hpp"

namespace vellumo::store::testing {
namespace {

// One kind of entry to plant in place of a data file. The reason is the text expected in the
// notice's parentheses, and moved_type is what the quarantined entry itself must be, without
// following a link.
struct OddEntry {
  const char* name;
  void (*make)(const fs::path&);
  std::string_view reason;
  fs::file_type moved_type;
};

// Both data files are tested against this one table. The ASSERT_EQ in the first lambda returns
// from that lambda only, not from the test that calls it.
const OddEntry kOddEntries[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNotRegularFile,
     fs::file_type::fifo},
    {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, kSymbolicLink,
     fs::file_type::symlink},
    {"a 100 MB file",
     [](const fs::path& p) {
       // resize_file needs an existing file, so one byte is written first. The file then grows to
       // 100,000,000 bytes, and the added part reads as zeros.
       write_bytes(p, "[");
       fs::resize_file(p, 100u * 1000 * 1000);  // sparse: costs no disk
     },
     kFileTooLarge, fs::file_type::regular},
};

class OddDataFileTest : public StoreTest {
 protected:
  std::string moved(std::string_view file) const {
    return (dir() / (std::string(file) + ".corrupt-1741338302")).string();
  }
};

TEST_F(OddDataFileTest, ConfigIsMovedAsideWithItsNoticeAndTheLibraryKept) {
  for (const auto& c : kOddEntries) {
    SCOPED_TRACE(c.name);
    // The quarantine name is the same in each round, so the entry moved by the previous one has to
    // go first. Removing a link leaves its target alone.
    fs::remove_all(dir());
    fs::create_directories(dir());
    write_bytes(dir() / "snippets.json", "[]");
    c.make(dir() / "config.json");
    take_notices(app);

    auto config = load_config(app);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, default_config());
    // symlink_status describes the entry itself. A plain status would follow the moved link to
    // /dev/zero and report a character device.
    EXPECT_EQ(fs::symlink_status(moved("config.json")).type(), c.moved_type);
    // Reading this back is possible because a regular file with the defaults now stands where the
    // odd entry was.
    EXPECT_EQ(read_bytes(dir() / "config.json"), config_file_form(default_config()));
    EXPECT_EQ(read_bytes(dir() / "snippets.json"), "[]");
    const std::string message = "Your settings couldn't be read (" + std::string(c.reason) +
                                "). The file was moved to " + moved("config.json") +
                                " and defaults apply \u2014 hotkey, pack locks and pack file paths are in that file.";
    EXPECT_EQ(take_notices(app), (std::vector<state::Notice>{{"config-recovered", message}}));
  }
}

TEST_F(OddDataFileTest, LibraryIsMovedAsideWithItsNoticeAndTheSettingsKept) {
  for (const auto& c : kOddEntries) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    fs::create_directories(dir());
    // The short form differs from what a save would write, so a rewrite of the settings during the
    // library's load would show in the bytes.
    write_bytes(dir() / "config.json", R"({"hotkey": "f9"})");
    c.make(dir() / "snippets.json");
    take_notices(app);

    auto library = load_library(app);
    ASSERT_TRUE(library) << library.error();
    EXPECT_TRUE(library->empty());
    EXPECT_EQ(fs::symlink_status(moved("snippets.json")).type(), c.moved_type);
    EXPECT_EQ(read_bytes(dir() / "config.json"), R"({"hotkey": "f9"})");
    // The text ends after "empty.", with no sentence about lost records, unlike the notice for a
    // file whose content was read but did not parse.
    const std::string message = "Your prompt library couldn't be read (" + std::string(c.reason) +
                                "). The file was moved to " + moved("snippets.json") +
                                ". No prompt could be read from it or from your pack files, so the library starts "
                                "empty.";
    EXPECT_EQ(take_notices(app), (std::vector<state::Notice>{{"library-recovered", message}}));
  }
}

// The target is a good file in the same folder and reads normally by its own name, so the refusal
// can only come from the link.
TEST(ReadFile, ALinkIsNotFollowed) {
  TempFolder folder{"vellumo-read"};
  write_bytes(folder.path() / "real.json", "[1]");
  fs::create_symlink(folder.path() / "real.json", folder.path() / "link.json");
  auto refused = read_file_bytes(folder.path() / "link.json");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().unusable);
  EXPECT_EQ(read_file_bytes(folder.path() / "real.json"), "[1]");
}

}  // namespace
}  // namespace vellumo::store::testing
