#include "app/manager_host.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/file_calls.hpp"
#include "store/library_store.hpp"
#include "support/refusing_writes.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class ManagerHostTest : public AppFixture {
 protected:
  // The manager's first script, the opening; the second names the packs folder and the
  // third the appearance.
  std::vector<std::string> main_scripts() {
    std::vector<std::string> out;
    if (auto* w = sim_.find_window("main"))
      for (const auto& s : w->scripts) out.push_back(s.source + (s.main_frame_only ? "" : " (all frames)"));
    if (out.size() == 3 && out[1] == packs_folder_init_script(app_) && out[2] == appearance_init_script(app_))
      out.resize(1);
    return out;
  }
};

TEST(OpeningInitScript, Table) {
  const std::pair<Opening, std::string_view> cases[] = {
      {Opening{}, "window.__VELLUMO_OPENING__ = {};"},
      {OpenToEdit{"p-1"}, R"(window.__VELLUMO_OPENING__ = {"edit":"p-1"};)"},
      {OpenToEdit{"a\"b\\c</script>\n"}, R"(window.__VELLUMO_OPENING__ = {"edit":"a\"b\\c</script>\n"};)"},
      {OpenWithOffer{{"0.3.0", "Fixes"}}, R"(window.__VELLUMO_OPENING__ = {"offer":true};)"},
  };
  for (const auto& [opening, script] : cases) EXPECT_EQ(opening_init_script(opening), script);
}

// The folder the page names is the real packs folder under the data root (which
// $XDG_DATA_HOME chooses), as a JavaScript string.
TEST_F(ManagerHostTest, ThePacksFolderIsGivenToThePage) {
  open_manager();
  const auto* window = sim_.find_window("main");
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->scripts.size(), 3u);
  EXPECT_TRUE(window->scripts[1].main_frame_only);
  const std::string folder = (data_dir() / "packs").string() + "/";
  EXPECT_EQ(window->scripts[1].source,
            "window.__VELLUMO_PACKS_FOLDER__ = " + json::write(json::Value(folder), json::Style::compact) + ";");
}

// The page draws its first frame in the settings' appearance: config.json's, the
// defaults where it names none or is damaged.
TEST_F(ManagerHostTest, TheSettingsAppearanceIsGivenToThePage) {
  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"theme":"light","palette":"clay","scale":"110","font":"inter"})",
       R"(window.__VELLUMO_APPEARANCE__ = {"codeFont":"cascadia","density":"comfortable","font":"inter","palette":"clay","scale":"110","theme":"light"};)"},
      {"{}",
       R"(window.__VELLUMO_APPEARANCE__ = {"codeFont":"cascadia","density":"comfortable","font":"system","palette":"instrument","scale":"100","theme":"system"};)"},
      // Set aside as damaged, read as the defaults.
      {"{not json",
       R"(window.__VELLUMO_APPEARANCE__ = {"codeFont":"cascadia","density":"comfortable","font":"system","palette":"instrument","scale":"100","theme":"system"};)"},
  };
  for (const auto& [config, script] : cases) {
    fs::create_directories(data_dir());
    std::ofstream(data_dir() / "config.json", std::ios::trunc) << config;
    open_manager();
    const auto* window = sim_.find_window("main");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->scripts.size(), 3u);
    EXPECT_TRUE(window->scripts[2].main_frame_only);
    EXPECT_EQ(window->scripts[2].source, script) << config;
    (void)sim_.destroy("main");
  }
}

// Two requests before the build thread runs: one window, with the first request's
// intent; both requests count.
TEST_F(ManagerHostTest, TwoQuickOpeningsBuildOneWindowWithTheFirstIntent) {
  show_manager(app_, OpenToEdit{"first"});
  show_manager(app_, OpenToEdit{"second"});
  EXPECT_EQ(desk_.spawner().pending(), 1u);
  EXPECT_TRUE(state_.opening_manager.load());
  EXPECT_EQ(state_.manager_generation.load(), 2u);

  desk_.spawner().run_all();

  EXPECT_THAT(sim_.trace(), ElementsAre("build main", "event main focus-gained", "set_focus main"));
  EXPECT_THAT(main_scripts(), ElementsAre(R"(window.__VELLUMO_OPENING__ = {"edit":"first"};)"));
  EXPECT_TRUE(sim_.emitted().empty());
  EXPECT_FALSE(state_.opening_manager.load());
}

// An existing window is shown, unminimized and focused, then told the intent.
TEST_F(ManagerHostTest, AnExistingManagerIsBroughtBackAndToldTheIntent) {
  open_manager();
  sim_.request_close("main");
  sim_.user_minimize("main");
  sim_.clear_trace();

  show_manager(app_, OpenToEdit{"p-7"});
  show_manager(app_, OpenWithOffer{{"0.3.0", "Notes"}});
  show_manager(app_, {});

  EXPECT_EQ(desk_.spawner().pending_names(), std::vector<std::string>{"manager-release"});
  const auto trace = sim_.trace();
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5),
            (std::vector<std::string>{"show main", "unminimize main", "set_focus main", "event main focus-gained",
                                      "emit edit-prompt"}));
  const auto emitted = sim_.emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event, "edit-prompt");
  EXPECT_EQ(emitted[0].payload, json::Value("p-7"));
  EXPECT_EQ(emitted[1].event, "update-offer");
  EXPECT_EQ(json::write(emitted[1].payload, json::Style::compact), R"({"notes":"Notes","version":"0.3.0"})");
  EXPECT_FALSE(sim_.find_window("main")->minimized);

  // The release scheduled at the close finds the generation moved on.
  desk_.spawner().run_all();
  EXPECT_TRUE(sim_.has_window("main"));
}

// Failures of show, unminimize, focus and the emit are ignored without a log line.
TEST_F(ManagerHostTest, FailuresOfAnExistingWindowAreIgnored) {
  open_manager();
  for (const char* op : {"show", "unminimize", "set_focus"}) sim_.fail(op, "main", "gone");
  sim_.fail("emit", "edit-prompt", "no page");
  show_manager(app_, OpenToEdit{"p-1"});
  EXPECT_TRUE(log_.empty());
}

TEST_F(ManagerHostTest, ReleaseAfterCloseDestroysTheHiddenManagerAndItsNotices) {
  open_manager();
  state_.notices.with([](auto& q) { q.push_back({"k", "m"}); });
  sim_.clear_trace();

  EXPECT_FALSE(sim_.request_close("main"));
  EXPECT_THAT(sim_.trace(), ElementsAre("event main close-requested", "hide main", "event main focus-lost"));
  ASSERT_EQ(desk_.spawner().pending_names(), std::vector<std::string>{"manager-release"});
  desk_.clock().clear_waits();
  desk_.spawner().run_all();

  EXPECT_EQ(desk_.clock().waits(), (std::vector<std::chrono::nanoseconds>{300s}));
  EXPECT_FALSE(sim_.has_window("main"));
  EXPECT_TRUE(state_.notices.with([](auto& q) { return q.empty(); }));

  // The next opening builds a fresh page without intent.
  open_manager();
  EXPECT_THAT(main_scripts(), ElementsAre("window.__VELLUMO_OPENING__ = {};"));
}

// A closed manager whose page holds a change the data folder refused is not let go
// while saves fail: its page keeps the change and tries it again, and the quit asks it
// before the program ends. Once a save goes through, the next round lets it go.
TEST_F(ManagerHostTest, ReleaseWaitsWhileThePageHoldsARefusedChange) {
  open_manager();
  {
    store::ScopedFileCalls refusing(vellumo::testing::refusing_writes_under(data_dir(), EROFS));
    ASSERT_FALSE(store::save_library(app_, {}));
  }
  ASSERT_TRUE(state_.library_save_failing.load());
  sim_.request_close("main");
  // The page's retry, stored 15 minutes after the close.
  desk_.clock().after(900s, [this] { ASSERT_TRUE(store::save_library(app_, {})); });
  desk_.clock().clear_waits();
  desk_.spawner().run_all();

  EXPECT_EQ(desk_.clock().waits(), (std::vector<std::chrono::nanoseconds>{300s, 300s, 300s}));
  EXPECT_FALSE(sim_.has_window("main"));
}

// Close, show, close: only the release of the second close destroys the window.
TEST_F(ManagerHostTest, CloseShowCloseReleasesOnlyAfterTheSecondClose) {
  open_manager();
  sim_.request_close("main");
  show_manager(app_, {});
  sim_.request_close("main");
  ASSERT_EQ(desk_.spawner().pending(), 2u);

  desk_.spawner().run_next();  // the first close's release
  EXPECT_TRUE(sim_.has_window("main"));
  desk_.spawner().run_next();
  EXPECT_FALSE(sim_.has_window("main"));
}

// A manager that is visible again when the release wakes (however it got there), or
// whose visibility cannot be read, stays; a failed destroy is logged.
TEST_F(ManagerHostTest, ReleaseLeavesAVisibleOrUnreadableManager) {
  open_manager();
  sim_.request_close("main");
  ASSERT_TRUE(sim_.show("main"));
  desk_.spawner().run_all();
  EXPECT_TRUE(sim_.has_window("main"));

  sim_.request_close("main");
  sim_.fail("is_visible", "main", "unknown");
  desk_.spawner().run_all();
  EXPECT_TRUE(sim_.has_window("main"));
  EXPECT_TRUE(log_.empty());

  sim_.request_close("main");
  sim_.fail("destroy", "main", "refused");
  desk_.spawner().run_all();
  EXPECT_TRUE(sim_.has_window("main"));
  EXPECT_THAT(log_, ElementsAre("WARN vellumo_lib: couldn't let the closed manager go: refused"));
}

TEST_F(ManagerHostTest, AFailedBuildIsLoggedAndTheNextRequestTriesAgain) {
  sim_.fail("build_window", "main", "no web view");
  open_manager();
  EXPECT_FALSE(sim_.has_window("main"));
  EXPECT_FALSE(state_.opening_manager.load());
  EXPECT_THAT(log_, ElementsAre("WARN vellumo_lib: couldn't open the manager: no web view"));

  open_manager();
  EXPECT_TRUE(sim_.has_window("main"));
}

TEST_F(ManagerHostTest, WithoutAManagerDeclarationNothingIsBuilt) {
  context_.windows.erase(context_.windows.begin());  // "main"
  open_manager();
  EXPECT_FALSE(sim_.has_window("main"));
  EXPECT_THAT(
      log_,
      ElementsAre("WARN vellumo_lib: couldn't open the manager: the application context declares no manager window"));
  EXPECT_FALSE(state_.opening_manager.load());
}

TEST_F(ManagerHostTest, QuitWithoutAManagerExitsAtOnceWithoutAnEvent) {
  request_quit(app_);
  EXPECT_EQ(sim_.exit_code(), 0);
  EXPECT_TRUE(sim_.emitted().empty());
  EXPECT_EQ(desk_.spawner().pending(), 0u);
}

TEST_F(ManagerHostTest, QuitWithAManagerAsksItAndExitsAfterOnePointFiveSeconds) {
  open_manager();
  state_.session_ending.store(true);  // left over from a session end that did not happen
  desk_.clock().clear_waits();

  request_quit(app_);

  EXPECT_FALSE(state_.session_ending.load());
  ASSERT_EQ(sim_.emitted().size(), 1u);
  EXPECT_EQ(sim_.emitted()[0].event, "quit-requested");
  EXPECT_EQ(sim_.emitted()[0].payload, json::Value(1));
  EXPECT_FALSE(sim_.exit_code());
  desk_.spawner().run_all();
  EXPECT_EQ(desk_.clock().waits(), (std::vector<std::chrono::nanoseconds>{1500ms}));
  EXPECT_EQ(sim_.exit_code(), 0);
}

// The page could not save an edit and calls the quit off: the watchdog leaves the
// program running, the reason is logged and the hidden manager comes up to show it.
// The next Quit, not called off, ends the program as before.
TEST_F(ManagerHostTest, AQuitThePageCallsOffLeavesTheProgramRunningUntilTheNextQuit) {
  open_manager();
  ASSERT_TRUE(sim_.hide("main"));
  log_.clear();
  // A `vellumo --quit` waits for the program to end; it is told why it does not, when
  // its own quit is called off, and not when another one is (the tray's, here).
  auto& instances = desk_.single_instance().registry();
  request_quit(app_, instances.wait_for_answer());
  request_quit(app_);
  auto call = sim_.invoke("main", "cancel_quit", *json::parse(R"({"reason":"Couldn't save: the tray's","request":2})"));
  EXPECT_EQ(call->result, shell::CommandResult(json::Value()));
  call = sim_.invoke("main", "cancel_quit", *json::parse(R"({"reason":"Couldn't save: disk full","request":1})"));
  EXPECT_EQ(call->result, shell::CommandResult(json::Value()));
  EXPECT_EQ(instances.take_answer(), "Couldn't save: disk full");
  desk_.spawner().run_all();
  EXPECT_FALSE(sim_.exit_code());
  EXPECT_TRUE(*sim_.is_visible("main"));
  EXPECT_THAT(log_, ElementsAre("WARN vellumo_lib::commands: the quit was called off: Couldn't save: the tray's",
                                "WARN vellumo_lib::commands: the quit was called off: Couldn't save: disk full"));

  request_quit(app_);
  desk_.spawner().run_all();
  EXPECT_EQ(sim_.exit_code(), 0);
}

// When the request cannot be sent, nobody will answer it: exit at once.
TEST_F(ManagerHostTest, QuitWhoseRequestCannotBeSentExitsAtOnce) {
  open_manager();
  sim_.fail("emit", "quit-requested", "no page");
  request_quit(app_);
  EXPECT_EQ(sim_.exit_code(), 0);
  EXPECT_EQ(desk_.spawner().pending(), 0u);
}

// The popup's "Edit in manager", through the handler run registers: the popup goes,
// and the manager comes up on the prompt, built with it or told it.
TEST_F(ManagerHostTest, EditInManagerFromThePopupOpensTheManagerOnThePrompt) {
  ASSERT_TRUE(sim_.show("popup"));
  auto call = sim_.invoke("popup", "edit_in_manager", *json::parse(R"({"id":"p-3"})"));
  EXPECT_EQ(call->result, shell::CommandResult(json::Value()));
  EXPECT_FALSE(*sim_.is_visible("popup"));
  desk_.spawner().run_all();
  EXPECT_THAT(main_scripts(), ElementsAre(R"(window.__VELLUMO_OPENING__ = {"edit":"p-3"};)"));

  ASSERT_TRUE(sim_.show("popup"));
  call = sim_.invoke("popup", "edit_in_manager", *json::parse(R"({"id":"p-4"})"));
  EXPECT_EQ(call->result, shell::CommandResult(json::Value()));
  const auto emitted = sim_.emitted();
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().event, "edit-prompt");
  EXPECT_EQ(emitted.back().payload, json::Value("p-4"));
}

}  // namespace
}  // namespace vellumo::app::testing
