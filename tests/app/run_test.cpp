// The whole start through run: the context thread, the single-instance hand-off
// between two simulated processes, and the fatal stops.
#include "app/run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "app/panic_hook.hpp"
#include "app/second_instance.hpp"
#include "app_fixture.hpp"
#include "json/reader.hpp"
#include "platform/spawner.hpp"

namespace vellumo::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(InstanceMessage, RoundTripAndSplitting) {
  const std::vector<std::string> args{"/usr/bin/vellumo", "--hidden", "a b"};
  const std::string text = encode_instance_message("/home/u", args);
  EXPECT_EQ(text, "/home/u|/usr/bin/vellumo|--hidden|a b");
  EXPECT_EQ(decode_instance_message(text), (InstanceMessage{"/home/u", args}));
  // A bar inside an argument splits it; a trailing zero byte is no part of the text.
  EXPECT_EQ(decode_instance_message(std::string("/w|p|x|y\0", 9)), (InstanceMessage{"/w", {"p", "x", "y"}}));
  EXPECT_EQ(decode_instance_message(""), (InstanceMessage{"", {}}));
}

// A simulated process of the program: its own desktop and shell, and the exit code
// run returned; processes made with the same registry are launches of one user.
struct Process {
  explicit Process(std::shared_ptr<platform::sim::SimInstanceRegistry> registry) : desk(std::move(registry)) {}
  int launch(std::vector<std::string> args, std::string working_folder = "/home/user") {
    return run(desk, context::EmbeddedAssets{}, std::move(args), working_folder,
               [this](const context::AppContext& context, const std::filesystem::path& data_dir) {
                 made_for = data_dir;
                 EXPECT_EQ(context.windows.size(), 2u);
                 return std::expected<shell::Shell*, std::string>(&sim);
               });
  }
  platform::sim::SimDesktop desk;
  shell::sim::SimShell sim{desk.clock(), &desk.foreground()};
  std::optional<std::filesystem::path> made_for;  // the data folder the shell was made for
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_sink_ = platform::log::set_sink({}); }
  void TearDown() override { platform::log::set_sink(std::move(previous_sink_)); }

  std::shared_ptr<platform::sim::SimInstanceRegistry> registry_ =
      std::make_shared<platform::sim::SimInstanceRegistry>();
  platform::sim::SimDesktop desk_{registry_};
  platform::log::Sink previous_sink_;
};

TEST_F(RunTest, AFirstLaunchClaimsTheIdentityBuildsTheContextAndRuns) {
  Process first(registry_);
  EXPECT_EQ(first.launch({"/usr/bin/vellumo", "--hidden"}), 0);

  EXPECT_EQ(first.desk.claimed_app_ids(), std::vector<std::string>{"app.vellumo.desktop"});
  EXPECT_EQ(first.desk.single_instance().claimed_ids(), std::vector<std::string>{"app.vellumo.desktop"});
  EXPECT_EQ(first.desk.spawner().joined_stack_sizes(), std::vector<std::size_t>{8388608});
  EXPECT_EQ(first.made_for, first.desk.data_root() / "app.vellumo.desktop");
  EXPECT_THAT(first.sim.trace(), ElementsAre("build popup", "create_tray tray"));
  EXPECT_FALSE(*first.sim.is_visible("popup"));
}

// The second launch hands itself over inside the first one's main loop; the first
// shows the manager unless "--hidden" was among the forwarded arguments. A working
// folder or an argument with "|--quit" in it is split into an argument "--quit",
// which quits nothing.
TEST_F(RunTest, ASecondLaunchHandsOverAndEnds) {
  struct Case {
    std::vector<std::string> args;
    std::string working_folder;
    bool shows;
  };
  const Case cases[] = {
      {{"/usr/bin/vellumo"}, "/somewhere/else", true},
      {{"/usr/bin/vellumo", "notes.txt"}, "/somewhere/else", true},
      {{"/usr/bin/vellumo", "--Hidden"}, "/somewhere/else", true},
      {{"/usr/bin/vellumo", "--hidden=yes"}, "/somewhere/else", true},
      {{"/usr/bin/vellumo", "--hidden"}, "/somewhere/else", false},
      {{"/usr/bin/vellumo", "x", "--hidden"}, "/somewhere/else", false},
      {{"/usr/bin/vellumo"}, "x|--quit", true},
      {{"/usr/bin/vellumo", "notes|--quit"}, "/somewhere/else", true},
      {{"/usr/bin/vellumo", "--hidden"}, "/home/u/x|--quit", false},
  };
  for (const auto& [args, working_folder, shows] : cases) {
    SCOPED_TRACE(working_folder + " " + ::testing::PrintToString(args));
    auto registry = std::make_shared<platform::sim::SimInstanceRegistry>();
    Process first(registry);
    Process second(registry);
    std::optional<int> second_code;
    first.sim.post([&] {
      second_code = second.launch(args, working_folder);
      first.desk.spawner().run_all();  // the first process's manager build, if any
    });

    EXPECT_EQ(first.launch({"/usr/bin/vellumo", "--hidden"}), 0);

    EXPECT_EQ(second_code, 0);
    EXPECT_FALSE(second.made_for);  // no shell, no window, no tray
    EXPECT_EQ(first.sim.has_window("main"), shows);
    EXPECT_EQ(first.sim.exit_code(), std::nullopt) << "the launch quit the running copy";
  }
}

// "--quit" asks the running copy to quit as the tray's Quit does (without a manager
// at once, with one through the manager page's hand-shake) and never becomes the
// running copy itself: with none running it says so and ends with 1, and a launch
// after it still starts afresh.
TEST_F(RunTest, QuitAsksTheRunningCopyAndNeverBecomesIt) {
  for (const bool with_manager : {false, true}) {
    SCOPED_TRACE(with_manager ? "with a manager" : "hidden");
    auto registry = std::make_shared<platform::sim::SimInstanceRegistry>();
    Process first(registry);
    Process quitter(registry);
    std::optional<int> quit_code;
    first.sim.post([&] {
      first.desk.spawner().run_all();  // the manager's build, if any
      first.sim.clear_emitted();
      quit_code = quitter.launch({"/usr/bin/vellumo", "--quit"});
    });
    EXPECT_EQ(first.launch(with_manager ? std::vector<std::string>{"/usr/bin/vellumo"}
                                        : std::vector<std::string>{"/usr/bin/vellumo", "--hidden"}),
              0);
    EXPECT_EQ(quit_code, 0);
    EXPECT_FALSE(quitter.made_for);
    EXPECT_TRUE(quitter.desk.single_instance().claimed_ids().empty());
    EXPECT_FALSE(first.sim.has_window("main") && !with_manager);
    if (with_manager) {
      // The page is asked to save its edit and quit; the watchdog ends the loop if it does not.
      ASSERT_EQ(first.sim.emitted().size(), 1u);
      EXPECT_EQ(first.sim.emitted()[0].event, "quit-requested");
      EXPECT_EQ(first.desk.spawner().pending_names(), std::vector<std::string>{"quit-watchdog"});
    } else {
      EXPECT_EQ(first.sim.exit_code(), 0);
    }
  }

  {
    SCOPED_TRACE("a copy that does not end");
    auto registry = std::make_shared<platform::sim::SimInstanceRegistry>();
    registry->owners_keep_running(true);
    Process first(registry);
    Process quitter(registry);
    std::optional<int> quit_code;
    std::string said;
    first.sim.post([&] {
      ::testing::internal::CaptureStderr();
      quit_code = quitter.launch({"/usr/bin/vellumo", "--quit"});
      said = ::testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(first.launch({"/usr/bin/vellumo", "--hidden"}), 0);
    EXPECT_EQ(first.sim.exit_code(), 0) << "it was asked";
    EXPECT_EQ(quit_code, 1);
    EXPECT_EQ(said, "Vellumo was asked to quit but is still running\n");
  }

  Process alone(registry_);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(alone.launch({"/usr/bin/vellumo", "--quit"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Vellumo isn't running, so there is nothing to quit\n");
  EXPECT_FALSE(alone.made_for);
  EXPECT_TRUE(alone.desk.single_instance().claimed_ids().empty());
  Process next(registry_);
  EXPECT_EQ(next.launch({"/usr/bin/vellumo", "--hidden"}), 0);
  EXPECT_TRUE(next.made_for) << "the identifier was left free";
}

TEST_F(RunTest, AContextThreadThatCannotStartStopsTheProgram) {
  Process p(registry_);
  p.desk.spawner().fail_spawns(1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(p.launch({"vellumo"}), kPanicExitCode);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith("unable to create thread with 8MiB stack: "));
  EXPECT_TRUE(p.sim.trace().empty());
  EXPECT_TRUE(p.desk.single_instance().claimed_ids().empty());
}

TEST_F(RunTest, AShellThatCannotBeMadeStopsTheProgram) {
  ::testing::internal::CaptureStderr();
  const int code =
      run(desk_, context::EmbeddedAssets{}, {"vellumo"}, "/",
          [](const context::AppContext&, const std::filesystem::path&) -> std::expected<shell::Shell*, std::string> {
            return std::unexpected(std::string("no X display: DISPLAY is not set"));
          });
  EXPECT_EQ(code, kPanicExitCode);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error while running Vellumo: no X display: DISPLAY is not set\n");
}

TEST_F(RunTest, AFailedClaimStopsTheProgram) {
  Process p(registry_);
  p.desk.single_instance().fail_claim("the runtime folder is unusable");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(p.launch({"vellumo"}), kPanicExitCode);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error while running Vellumo: the runtime folder is unusable\n");
  EXPECT_TRUE(p.sim.trace().empty());
}

// A failed tray ends the start with the fatal sentence; the log, already started,
// records where the start stopped.
TEST_F(RunTest, ATrayFailureEndsTheStart) {
  Process p(registry_);
  p.sim.fail("create_tray", "tray", "no notification area");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(p.launch({"vellumo", "--hidden"}), kPanicExitCode);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "error while running Vellumo: no notification area\n");
  EXPECT_THAT(p.sim.trace(), ElementsAre("build popup", "create_tray tray failed"));

  const auto log = read_lines(p.desk.data_root() / "app.vellumo.desktop" / "vellumo.log");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr("[ERROR][vellumo_lib] panicked at src/app/run.cpp:"));
  EXPECT_THAT(log[0], HasSubstr(" on thread 'main' (message left out: it can quote prompt text)"));
}

// The simulated desktop with real threads and the real clock: the program's workers
// run on threads of their own and wait in real time. The spawner counts the jobs
// still running.
class RealThreadsDesktop final : public platform::Desktop {
 public:
  explicit RealThreadsDesktop(platform::sim::SimDesktop& sim) : sim_(sim) {}

  platform::Clipboard& clipboard() override { return sim_.clipboard(); }
  platform::Keyboard& keyboard() override { return sim_.keyboard(); }
  platform::Foreground& foreground() override { return sim_.foreground(); }
  platform::Processes& processes() override { return sim_.processes(); }
  platform::Layouts& layouts() override { return sim_.layouts(); }
  platform::Toasts& toasts() override { return sim_.toasts(); }
  platform::ShellOpen& shell_open() override { return sim_.shell_open(); }
  platform::Autostart& autostart() override { return sim_.autostart(); }
  platform::SessionEnd& session_end() override { return sim_.session_end(); }
  platform::SingleInstance& single_instance() override { return sim_.single_instance(); }
  platform::Clock& clock() override { return platform::system_clock(); }
  platform::Spawner& spawner() override { return counting_; }
  std::expected<void, std::string> claim_app_id(std::string_view id) override { return sim_.claim_app_id(id); }
  std::filesystem::path data_root() override { return sim_.data_root(); }

  class CountingSpawner final : public platform::Spawner {
   public:
    bool spawn(std::string name, std::function<void()> job) override {
      ++running;
      {
        std::lock_guard lock(mutex_);
        started_.push_back(name);
      }
      const bool started = inner_->spawn(std::move(name), [this, job = std::move(job)] {
        struct Ended {
          std::atomic<int>& running;
          ~Ended() { --running; }
        } ended{running};
        job();
      });
      if (!started) --running;
      return started;
    }
    std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                                std::function<void()> job) override {
      return inner_->run_joined(std::move(name), stack_bytes, std::move(job));
    }
    platform::StopSignal& stop_signal() override { return inner_->stop_signal(); }
    void stop_and_join() override { inner_->stop_and_join(); }

    std::vector<std::string> started() const {
      std::lock_guard lock(mutex_);
      return started_;
    }
    std::atomic<int> running{0};

   private:
    std::unique_ptr<platform::Spawner> inner_ = platform::new_system_spawner();
    mutable std::mutex mutex_;
    std::vector<std::string> started_;
  };
  CountingSpawner counting_;

 private:
  platform::sim::SimDesktop& sim_;
};

// Quitting while a paste worker, the quit watchdog (1.5 s) and the release of the
// closed manager (300 s) are all waiting: run cuts their waits short and joins them
// before the state they hold a handle to goes. Under AddressSanitizer a thread left
// running would touch the freed state.
TEST_F(RunTest, QuittingJoinsEveryThreadBeforeRunReturns) {
  constexpr platform::WindowId kEditor = 0x3a00007;
  RealThreadsDesktop desk(desk_);
  shell::sim::SimShell sim{desk_.clock(), &desk_.foreground()};
  desk_.foreground().add_window(kEditor, 77, "Editor");
  desk_.foreground().activate(kEditor);

  // Runs inside the main loop, after the set-up.
  sim.post([&] {
    ASSERT_TRUE(sim.build_window(*context::find_window_config(context::window_declarations(), "main"), {}));
    EXPECT_TRUE(sim.request_close("main") == false);  // hidden, kept, its release timed
    sim.hotkeys().press(shell::Hotkey{shell::modifier::kControl | shell::modifier::kAlt, "KeyV"});
    auto pasted = sim.invoke("popup", "paste_snippet", json::parse(R"({"text":"x","paste":true})").value());
    EXPECT_EQ(pasted->result, shell::CommandResult(json::Value("pasted")));
    EXPECT_TRUE(sim.tray_menu_click("tray", "quit"));
  });
  const int code = run(desk, context::EmbeddedAssets{}, {"vellumo", "--hidden"}, "/home/user",
                       [&](const context::AppContext&, const std::filesystem::path&) {
                         return std::expected<shell::Shell*, std::string>(&sim);
                       });

  EXPECT_EQ(code, 0);
  EXPECT_EQ(desk.counting_.running.load(), 0);
  EXPECT_THAT(desk.counting_.started(), ::testing::UnorderedElementsAre("manager-release", "paste-worker", "quit-watchdog"));
  EXPECT_FALSE(sim.exit_code()) << "the watchdog's wait was cut short, so it did not end the program";
  EXPECT_FALSE(desk.counting_.spawn("late", [] {}));
}

}  // namespace
}  // namespace vellumo::app::testing
