// The program's X connections and server grabs, on a real X server.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "platform/x11/x_connection.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

// Whether thread `tid` of this process is blocked in the kernel: waiting for the server
// (poll) or for a lock (futex).
bool blocked(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;
  return number == SYS_poll || number == SYS_ppoll || number == SYS_futex;
}

// Under a grab of the process's own, a connection opened on another thread, then a call
// into XTest on the grabbing connection, as a paste's connection opened while the key
// line types keys again: 0 once all of it is done.
int grab_open_and_type() {
  Display* grabbing = open_display(nullptr);
  Display* other = open_display(nullptr);
  if (!grabbing || !other) return 2;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XTest used last on the other connection: it looks the grabbing one up anew.
  if (!XTestQueryExtension(other, &event_base, &error_base, &major, &minor)) return 3;
  grab_server(grabbing);
  XSync(grabbing, False);
  std::atomic<pid_t> opener_tid{0};
  std::thread opener([&] {
    opener_tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (Display* d = open_display(nullptr)) XCloseDisplay(d);
  });
  while (opener_tid == 0 || !blocked(opener_tid)) std::this_thread::yield();
  const bool typed = XTestQueryExtension(grabbing, &event_base, &error_base, &major, &minor) &&
                     XTestFakeKeyEvent(grabbing, XKeysymToKeycode(grabbing, XK_F12), True, CurrentTime) &&
                     XTestFakeKeyEvent(grabbing, XKeysymToKeycode(grabbing, XK_F12), False, CurrentTime);
  ungrab_server(grabbing);
  opener.join();
  XCloseDisplay(other);
  XCloseDisplay(grabbing);
  return typed ? 0 : 4;
}

// Xlib holds a lock of the whole process while a new connection waits for the server,
// which takes none while grabbed, and XTest takes that lock to find its connection: the
// grab was never let go, and every program on the desktop waited on it for good. Run in
// a child process, killed (its grab ends with it) if it does not end.
TEST(XConnections, AConnectionOpenedDuringTheProcesssOwnServerGrabWaitsForItsEnd) {
  DesktopSession session;
  if (!session.available()) GTEST_SKIP() << session.why();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(grab_open_and_type());
  int status = 0;
  const bool ended = XvfbSession::wait_exit(child, status, 30s);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the server grab and the connection opened meanwhile waited on each other";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

}  // namespace
}  // namespace vellumo::platform::x11
