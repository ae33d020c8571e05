/*
 * Runs the pack transfer functions against real files, links and a pipe in a temporary folder and
 * compares results and error texts. Reading one of the application's own pack files takes two
 * calls: open_inside_data_dir checks the path and yields an open file, and read_pack_file_text
 * reads from it later, so a test can change the disk in between. Generated files take their names
 * from the fixture's virtual clock. Export and import work on a path without the application
 * handle, so their test does without the fixture.
 */
#include "packs/pack_transfer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "packs_fixture.hpp"

namespace vellumo::packs {
namespace {

using testing::PacksTest;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;
namespace fs = std::filesystem;

using CheckInsideDataDir = PacksTest;

TEST_F(CheckInsideDataDir, AcceptsOnlyFilesThatAreReallyInsideTheDataFolder) {
  write_bytes(packs() / "work.json", "{}");
  // The sibling's name begins with the data folder's whole name, so a check that only compared the
  // paths as string prefixes would accept it.
  const std::string sibling_name = data().filename().string() + "-other";
  const fs::path sibling = root.path() / sibling_name;
  write_bytes(sibling / "x.json", "{}");
  ASSERT_EQ(::symlink((sibling / "x.json").c_str(), (packs() / "out.json").c_str()), 0);
  // A relative target is resolved from the folder that holds the link, so this one ends at
  // packs/work.json.
  ASSERT_EQ(::symlink("work.json", (packs() / "in.json").c_str()), 0);
  ASSERT_EQ(::symlink(sibling.c_str(), (data() / "elsewhere").c_str()), 0);

  const std::string outside = " is outside the Vellumo data folder";
  const std::string missing = ": No such file or directory (os error 2)";
  struct Case {
    std::string path;
    std::string resolved_or_error;  // a path: accepted as it; else the error's tail
  };
  // The explicit length 11 keeps the NUL byte and the x behind it (9 + 1 + 1); without it the
  // string would end at work.json.
  const Case cases[] = {
      {(packs() / "work.json").string(), (packs() / "work.json").string()},
      {(packs() / "." / "work.json").string(), (packs() / "work.json").string()},
      {(packs() / ".." / "packs" / "work.json").string(), (packs() / "work.json").string()},
      {(packs() / "in.json").string(), (packs() / "work.json").string()},  // a link that stays inside
      {data().string(), data().string()},                                   // the folder itself
      {data().string() + "/", data().string()},
      // ".." is taken as the system takes it: a missing folder on the way is missing.
      {(packs() / "deleted" / ".." / "work.json").string(), missing},
      {(packs() / "WORK.json").string(), missing},  // names are matched as written
      {(packs() / "missing.json").string(), missing},
      {"", missing},
      {std::string("work.json\0x", 11), ": Invalid argument (os error 22)"},
      {(sibling / "x.json").string(), outside},  // a sibling whose name starts like the folder
      {(packs() / ".." / ".." / sibling_name / "x.json").string(), outside},
      {(packs() / "out.json").string(), outside},            // a link that leads out
      {(data() / "elsewhere" / "x.json").string(), outside},  // a linked folder that leads out
      {root.path().string(), outside},
  };
  for (const auto& c : cases) {
    auto checked = check_inside_data_dir(app, c.path);
    // Accepted rows expect an absolute path and the error tails start with a space or a colon, so
    // the first character tells the two kinds apart. An accepted path is compared in its resolved
    // form, not as it was passed in.
    if (c.resolved_or_error.starts_with("/")) {
      EXPECT_EQ(checked, fs::path(c.resolved_or_error)) << c.path;
    } else {
      ASSERT_FALSE(checked) << c.path;
      // The message starts with the path as given, not as resolved. For the empty path only the
      // tail is left.
      EXPECT_EQ(checked.error(), c.path + c.resolved_or_error);
    }
  }
}

TEST_F(CheckInsideDataDir, ALinkSwappedInAfterTheCheckCannotLeadTheReadOut) {
  write_bytes(packs() / "work.json", "inside");
  write_bytes(root.path() / "secret.txt", "outside");
  // The open file has to stay bound to what was checked here. Once the name is removed, the text
  // "inside" can be reached only through it.
  auto file = open_inside_data_dir(app, (packs() / "work.json").string());
  ASSERT_TRUE(file) << file.error();

  // Between the check and the read, the name is made to point out of the folder.
  fs::remove(packs() / "work.json");
  // A read that looked the name up again would follow this link and return "outside".
  ASSERT_EQ(::symlink((root.path() / "secret.txt").c_str(), (packs() / "work.json").c_str()), 0);
  EXPECT_EQ(read_pack_file_text(*file), "inside");

  // The same for a folder on the way swapped for a link.
  write_bytes(packs() / "sub" / "a.json", "inside too");
  write_bytes(root.path() / "other" / "a.json", "outside too");
  auto nested = open_inside_data_dir(app, (packs() / "sub" / "a.json").string());
  ASSERT_TRUE(nested) << nested.error();
  // The old path still leads to an a.json, now through the link, so opening it again would succeed
  // with the wrong text instead of failing.
  fs::rename(packs() / "sub", packs() / "sub-old");
  ASSERT_EQ(::symlink((root.path() / "other").c_str(), (packs() / "sub").c_str()), 0);
  EXPECT_EQ(read_pack_file_text(*nested), "inside too");
}

TEST_F(PacksTest, ReadPackFileTextKeepsTheByteOrderMarkAndNamesThePathOnFailure) {
  write_bytes(packs() / "a.json", "\xEF\xBB\xBF{}");
  // The byte 0xFF occurs nowhere in valid UTF-8.
  write_bytes(packs() / "b.json", "\xFF{}");
  // One byte over the limit fails and exactly the limit passes, which pins the bound as inclusive.
  write_bytes(packs() / "big.json", std::string(kMaxPackTextBytes + 1, ' '));
  write_bytes(packs() / "limit.json", std::string(kMaxPackTextBytes, ' '));
  // A plain blocking open of a pipe for reading waits until somebody opens it for writing, which
  // would hang the test.
  ASSERT_EQ(::mkfifo((packs() / "pipe.json").c_str(), 0600), 0);
  // Joins the two steps, so the expectations below see one error whichever step refused.
  auto read = [&](const fs::path& path) -> std::expected<std::string, std::string> {
    auto file = open_inside_data_dir(app, path.string());
    if (!file) return std::unexpected(file.error());
    return read_pack_file_text(*file);
  };
  EXPECT_EQ(read(packs() / "a.json"), "\xEF\xBB\xBF{}");
  EXPECT_EQ(read(packs() / "b.json").error(), (packs() / "b.json").string() + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read(packs() / "big.json").error(), (packs() / "big.json").string() + ": " + std::string(kPackTextTooLarge));
  EXPECT_EQ(read(packs() / "limit.json")->size(), kMaxPackTextBytes);
  EXPECT_EQ(read(packs() / "pipe.json"), "");  // nobody writes: empty, not a wait
  // The data folder passes the inside check, as the table above shows, so what is refused here is
  // reading a directory.
  EXPECT_EQ(read(data()).error(), data().string() + ": Is a directory (os error 21)");
}

using CreateGeneratedFile = PacksTest;

TEST_F(CreateGeneratedFile, NamesScratchFilesAfterTheSecondAndNeverReplacesOne) {
  const fs::path folder = packs() / "generated";
  auto first = create_generated_file(app, "[]");
  ASSERT_TRUE(first) << first.error();
  // The number is the virtual clock's wall time in whole seconds. Nothing moves the clock before
  // the second call, which therefore finds the name taken and gets the suffix -2.
  EXPECT_EQ(*first, folder / "generated-1741338302.json");
  auto second = create_generated_file(app, "{\"name\": \"Work\"}");
  EXPECT_EQ(second, folder / "generated-1741338302-2.json");
  EXPECT_EQ(read_bytes(*first), "[]");
  EXPECT_EQ(read_bytes(*second), "{\"name\": \"Work\"}");
  // Exactly two entries also means that no temporary file was left beside them.
  EXPECT_EQ(testing::entries(folder).size(), 2u);

  // A wall time before 1970 counts as 0, so -5 seconds gives generated-0.json and no minus sign in
  // the name.
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(create_generated_file(app, "[]"), folder / "generated-0.json");
}

TEST_F(CreateGeneratedFile, FailuresAreTheBareSystemText) {
  // A plain file under the folder's name keeps the folder from being made.
  write_bytes(packs() / "generated", "a file where the folder would go");
  auto made = create_generated_file(app, "[]");
  ASSERT_FALSE(made);
  // Only the shape is checked: the text ends like "(os error N)" and holds no slash, hence no
  // path.
  EXPECT_TRUE(made.error().ends_with(")")) << made.error();
  EXPECT_EQ(made.error().find('/'), std::string::npos) << made.error();

  fs::remove(packs() / "generated");
  // The refusal lasts as long as this object, so the write fails while the folder itself can be
  // listed below.
  store::ScopedFileCalls scoped(testing::refusing_writes_under(packs() / "generated", EACCES));
  EXPECT_EQ(create_generated_file(app, "[]").error(), "Permission denied (os error 13)");
  EXPECT_TRUE(testing::entries(packs() / "generated").empty());
}

TEST(PackExportImport, NamesAndTexts) {
  TempFolder folder;
  EXPECT_EQ(export_file_name("Code Review"), "code-review.json");
  // NUL is a reserved device name on Windows even with an extension, so the name gets a suffix.
  EXPECT_EQ(export_file_name("NUL"), "nul-pack.json");

  platform::sim::VirtualClock clock;
  const fs::path chosen = folder.path() / "out.json";
  ASSERT_TRUE(write_export_file(chosen, "\xEF\xBB\xBF[1]", clock));
  EXPECT_EQ(read_bytes(chosen), "\xEF\xBB\xBF[1]");
  // The parent folder does not exist, and the export reports that instead of creating it.
  const fs::path nowhere = folder.path() / "missing" / "out.json";
  EXPECT_EQ(write_export_file(nowhere, "[]", clock).error(),
            nowhere.string() + ": No such file or directory (os error 2)");

  EXPECT_EQ(read_import_text(chosen), "\xEF\xBB\xBF[1]");
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, which the end of the file cuts short here.
  write_bytes(folder.path() / "latin1.json", "caf\xE9");
  // Import errors are the bare text, while the export error above starts with the path.
  EXPECT_EQ(read_import_text(folder.path() / "latin1.json").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_import_text(folder.path() / "none.json").error(), "No such file or directory (os error 2)");
  write_bytes(folder.path() / "big.json", std::string(kMaxPackTextBytes + 1, '['));
  EXPECT_EQ(read_import_text(folder.path() / "big.json").error(), kPackTextTooLarge);
}

}  // namespace
}  // namespace vellumo::packs
