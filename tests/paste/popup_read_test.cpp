#include "paste/popup_read.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/dispatch.hpp"
#include "paste/popup_host.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/file_calls.hpp"
#include "store/file_mark.hpp"
#include "store/library_store.hpp"
#include "support/settled_files.hpp"
#include "support/sim_app.hpp"
#include "support/temp_folder.hpp"

namespace vellumo::paste {
namespace {

namespace fs = std::filesystem;
using vellumo::testing::SimApp;

// What a summon tells the popup page: "unchanged" only while nothing it read of the
// library or the settings has changed since, whoever changed it.
class PopupReadTest : public ::testing::Test {
 public:
  PopupReadTest() {
    sim.build_popup();
    sim.shell.set_command_handler([this](shell::CommandCall& c) { return commands::dispatch_command(sim.app, c); });
    EXPECT_TRUE(store::save_config(sim.app, store::Config{}));
    EXPECT_TRUE(store::save_library(sim.app, {prompt("a", "Reply")}));
    // The run's first summon records itself in the settings: a change of its own.
    toggle_popup(sim.app);
    hide_popup(sim.app);
  }

  static store::Snippet prompt(std::string id, std::string title) {
    store::Snippet s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.text = "Text of " + s.title;
    return s;
  }

  // The page's reload of a summon, from `window`.
  void reads(std::string_view window = "popup") {
    for (const char* command : {"get_snippets", "get_config"}) {
      auto made = sim.shell.invoke(window, command, json::Object{});
      ASSERT_TRUE(made->result.has_value() && made->result->has_value()) << command;
    }
  }

  // Summons the hidden popup: what its "popup-shown" says.
  std::optional<bool> summoned_unchanged() {
    hide_popup(sim.app);
    sim.shell.clear_emitted();
    toggle_popup(sim.app);
    for (const auto& e : sim.shell.emitted()) {
      if (e.event != "popup-shown") continue;
      const json::Value* unchanged = e.payload.find("unchanged");
      if (unchanged && unchanged->if_bool()) return *unchanged->if_bool();
    }
    return std::nullopt;
  }

  fs::path library_file() { return store::library_path(sim.app); }
  fs::path config_file() { return store::config_path(sim.app); }

  SimApp sim;
};

TEST_F(PopupReadTest, UnchangedOnlyWhileNothingThePopupReadHasChangedSince) {
  struct Case {
    const char* what;
    std::function<void(PopupReadTest&)> between;  // after the popup's read, before the summon
    bool unchanged;
  };
  const Case cases[] = {
      {"nothing", [](PopupReadTest&) {}, true},
      {"a prompt saved by the program",
       [](PopupReadTest& t) { ASSERT_TRUE(store::save_library(t.sim.app, {prompt("a", "Reply"), prompt("b", "Ask")})); },
       false},
      {"the settings saved by the program",
       [](PopupReadTest& t) {
         store::Config c = store::load_config(t.sim.app).value();
         c.popup_width = 500;
         ASSERT_TRUE(store::save_config(t.sim.app, c));
       },
       false},
      {"snippets.json replaced by another program with the same bytes",
       [](PopupReadTest& t) {
         const std::string bytes = vellumo::testing::read_bytes(t.library_file());
         vellumo::testing::write_bytes(fs::path(t.library_file()) += ".new", bytes);
         fs::rename(fs::path(t.library_file()) += ".new", t.library_file());
       },
       false},
      {"snippets.json edited in place by another program, the same size",
       [](PopupReadTest& t) {
         std::string bytes = vellumo::testing::read_bytes(t.library_file());
         bytes.replace(bytes.find("Reply"), 5, "Reqly");
         vellumo::testing::edit_later(t.library_file(), bytes);
       },
       false},
      {"config.json written over by another program",
       [](PopupReadTest& t) {
         vellumo::testing::write_bytes(t.config_file(), vellumo::testing::read_bytes(t.config_file()) + "\n");
       },
       false},
      {"snippets.json removed", [](PopupReadTest& t) { fs::remove(t.library_file()); }, false},
      {"a prompt saved, then the library read by the manager",
       [](PopupReadTest& t) {
         ASSERT_TRUE(store::save_library(t.sim.app, {prompt("c", "Other")}));
         t.reads("main");
       },
       false},
  };
  // Files written by the test are taken as settled (see AReadOfFilesJustWritten...).
  store::ScopedFileCalls settled(vellumo::testing::ten_seconds_on());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store::save_library(sim.app, {prompt("a", "Reply")}));
    reads();
    c.between(*this);
    EXPECT_EQ(summoned_unchanged(), c.unchanged);
  }
}

TEST_F(PopupReadTest, AReadOfFilesJustWrittenOrAFailedReadIsNeverTakenAsCurrent) {
  // Nothing read yet (a page still loading, or a new one after a crash).
  EXPECT_EQ(summoned_unchanged(), false);
  {
    // Read as the files were being written (their times read as now or later): a change within the same tick of the file
    // system's clock could carry the same times, so the read is not trusted.
    store::ScopedFileCalls just_written(vellumo::testing::file_times_seen(-10));
    reads();
    EXPECT_EQ(summoned_unchanged(), false);
  }
  store::ScopedFileCalls settled(vellumo::testing::ten_seconds_on());
  reads();
  EXPECT_EQ(summoned_unchanged(), true);
  // A read that failed leaves the page with what it held before: not current.
  fs::remove(config_file());
  fs::create_directory(config_file());
  auto made = sim.shell.invoke("popup", "get_config", json::Object{});
  ASSERT_TRUE(made->result.has_value());
  EXPECT_FALSE(made->result->has_value()) << "a folder is no settings file";
  fs::remove(config_file());
  EXPECT_TRUE(store::save_config(sim.app, store::Config{}));
  EXPECT_EQ(summoned_unchanged(), false);
}

TEST(FileMark, SettledOnlyOnceItsTimesLieFarEnoughInThePast) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  const std::int64_t whole_second = ns / 1'000'000'000 * 1'000'000'000;
  struct Case {
    const char* what;
    std::int64_t modified_ns, changed_ns;
    bool settled;
  };
  const Case cases[] = {
      {"written a second ago", ns - 1'000'000'000 + 1, ns - 1'000'000'000 + 1, true},
      {"written in the future", ns + 1'000'000'000, ns + 1'000'000'000, false},
      {"changed (renamed, its mode set) just now", ns - 60'000'000'000, ns + 1'000'000'000, false},
      {"whole seconds, a second ago: a coarse file system", whole_second - 1'000'000'000, whole_second - 1'000'000'000, false},
      {"whole seconds, a minute ago", whole_second - 60'000'000'000, whole_second - 60'000'000'000, true},
  };
  for (const Case& c : cases) {
    state::FileMark mark;
    mark.modified_ns = c.modified_ns;
    mark.changed_ns = c.changed_ns;
    EXPECT_EQ(store::settled(mark), c.settled) << c.what;
  }
}

}  // namespace
}  // namespace vellumo::paste
