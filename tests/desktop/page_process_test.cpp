// The popup page's web process among the program's children: WebKit does not say which
// of them is the view's, and after a crash the first one running may be the manager's.
#include "shell/gtk/page_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "support/temp_folder.hpp"

namespace vellumo::testing {
namespace {

// A child of this process named as WebKit's web process is.
class FakeWebProcess {
 public:
  explicit FakeWebProcess(const std::filesystem::path& program) {
    char arg0[] = "WebKitWebProcess";
    char seconds[] = "600";
    char* argv[] = {arg0, seconds, nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~FakeWebProcess() { end(); }
  FakeWebProcess(const FakeWebProcess&) = delete;
  FakeWebProcess& operator=(const FakeWebProcess&) = delete;

  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(PageProcess, AfterThePagesProcessEndedItsOwnIsTheOneThatWasNotRunningThen) {
  TempFolder folder;
  const auto program = folder.path() / "WebKitWebProcess";
  std::filesystem::copy_file("/bin/sleep", program);
  shell::gtk::PageProcess page;
  EXPECT_EQ(page.find(), 0) << "no web process yet";

  FakeWebProcess popup(program);
  ASSERT_GT(popup.pid(), 0);
  EXPECT_EQ(page.find(), popup.pid());
  FakeWebProcess manager(program);
  EXPECT_EQ(page.find(), popup.pid());

  popup.end();
  page.ended();
  EXPECT_EQ(page.find(), 0) << "the manager's is not the page's";
  EXPECT_FALSE(page.run_time());
  FakeWebProcess again(program);
  EXPECT_EQ(page.find(), again.pid());
  EXPECT_TRUE(page.run_time());
}

}  // namespace
}  // namespace vellumo::testing
