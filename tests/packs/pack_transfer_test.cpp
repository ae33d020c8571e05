#include "packs/pack_transfer.hpp"

#include <gtest/gtest.h>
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

TEST_F(CheckInsideDataDir, AcceptsOnlyPathsThatResolveInsideTheDataFolder) {
  write_bytes(packs() / "work.json", "{}");
  const fs::path sibling = root.path() / (data().filename().string() + "-other");
  write_bytes(sibling / "x.json", "{}");
  ASSERT_EQ(::symlink((sibling / "x.json").c_str(), (packs() / "link.json").c_str()), 0);

  EXPECT_EQ(check_inside_data_dir(app, (packs() / "work.json").string()), packs() / "work.json");
  EXPECT_EQ(check_inside_data_dir(app, (packs() / "deleted" / ".." / "work.json").string()).error(),
            (packs() / "deleted" / ".." / "work.json").string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(check_inside_data_dir(app, (packs() / "." / "work.json").string()), packs() / "work.json");
  EXPECT_EQ(check_inside_data_dir(app, data().string()), data());

  const std::string outside = (sibling / "x.json").string();
  EXPECT_EQ(check_inside_data_dir(app, outside).error(), outside + " is outside the Vellumo data folder");
  const std::string via_link = (packs() / "link.json").string();
  EXPECT_EQ(check_inside_data_dir(app, via_link).error(), via_link + " is outside the Vellumo data folder");
  const std::string escape = (packs() / ".." / ".." / (data().filename().string() + "-other") / "x.json").string();
  EXPECT_EQ(check_inside_data_dir(app, escape).error(), escape + " is outside the Vellumo data folder");
  const std::string missing = (packs() / "missing.json").string();
  EXPECT_EQ(check_inside_data_dir(app, missing).error(), missing + ": No such file or directory (os error 2)");
}

TEST_F(PacksTest, ReadPackFileTextKeepsTheByteOrderMarkAndNamesThePathOnFailure) {
  write_bytes(packs() / "a.json", "\xEF\xBB\xBF{}");
  write_bytes(packs() / "b.json", "\xFF{}");
  EXPECT_EQ(read_pack_file_text(packs() / "a.json"), "\xEF\xBB\xBF{}");
  EXPECT_EQ(read_pack_file_text(packs() / "b.json").error(),
            (packs() / "b.json").string() + ": stream did not contain valid UTF-8");
}

using CreateGeneratedFile = PacksTest;

TEST_F(CreateGeneratedFile, NamesScratchFilesAfterTheSecondAndNeverReplacesOne) {
  const fs::path folder = packs() / "generated";
  auto first = create_generated_file(app, "[]");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, folder / "generated-1741338302.json");
  auto second = create_generated_file(app, "{\"name\": \"Work\"}");
  EXPECT_EQ(second, folder / "generated-1741338302-2.json");
  EXPECT_EQ(read_bytes(*first), "[]");
  EXPECT_EQ(read_bytes(*second), "{\"name\": \"Work\"}");
  EXPECT_EQ(testing::entries(folder).size(), 2u);

  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(create_generated_file(app, "[]"), folder / "generated-0.json");
}

TEST_F(CreateGeneratedFile, FailuresAreTheBareSystemText) {
  write_bytes(packs() / "generated", "a file where the folder would go");
  auto made = create_generated_file(app, "[]");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().ends_with(")")) << made.error();
  EXPECT_EQ(made.error().find('/'), std::string::npos) << made.error();

  fs::remove(packs() / "generated");
  store::ScopedFileCalls scoped(testing::refusing_writes_under(packs() / "generated", EACCES));
  EXPECT_EQ(create_generated_file(app, "[]").error(), "Permission denied (os error 13)");
  EXPECT_TRUE(testing::entries(packs() / "generated").empty());
}

TEST(PackExportImport, NamesAndTexts) {
  TempFolder folder;
  EXPECT_EQ(export_file_name("Code Review"), "code-review.json");
  EXPECT_EQ(export_file_name("NUL"), "nul-pack.json");

  platform::sim::VirtualClock clock;
  const fs::path chosen = folder.path() / "out.json";
  ASSERT_TRUE(write_export_file(chosen, "\xEF\xBB\xBF[1]", clock));
  EXPECT_EQ(read_bytes(chosen), "\xEF\xBB\xBF[1]");
  const fs::path nowhere = folder.path() / "missing" / "out.json";
  EXPECT_EQ(write_export_file(nowhere, "[]", clock).error(),
            nowhere.string() + ": No such file or directory (os error 2)");

  EXPECT_EQ(read_import_text(chosen), "\xEF\xBB\xBF[1]");
  write_bytes(folder.path() / "latin1.json", "caf\xE9");
  EXPECT_EQ(read_import_text(folder.path() / "latin1.json").error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(read_import_text(folder.path() / "none.json").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vellumo::packs
