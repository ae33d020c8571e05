#pragma once
// A private X display for desktop tests: Xvfb on a display number it picks itself
// (-displayfd, so parallel suites never collide), optionally with openbox as the
// window manager (focus, _NET_ACTIVE_WINDOW and stacking behave like a desktop).
// The processes end with the object. When Xvfb is missing or fails to start,
// `available()` is false and `why()` says why, so a test can GTEST_SKIP with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vellumo::testing {

class XvfbSession {
 public:
  struct Options {
    bool window_manager = true;
    std::string screen = "1280x800x24";
    // A display number such as ":81"; empty takes VELLUMO_XVFB_DISPLAY when it is set
    // (a machine shared with others, each given their own numbers), else lets Xvfb
    // pick a free one.
    std::string display = "";
  };

  XvfbSession() : XvfbSession(Options{}) {}
  explicit XvfbSession(Options options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) { fail("pipe failed"); return; }
    // The write end must survive exec in the child; dup it to a fixed, non-CLOEXEC fd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 9);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "9", "-screen", "0", options.screen,
                                     "-nolisten", "tcp", "-noreset", "+extension", "XTEST"};
    if (const char* given = std::getenv("VELLUMO_XVFB_DISPLAY"); options.display.empty() && given)
      options.display = given;
    if (!options.display.empty()) args.insert(args.begin() + 1, options.display);
    xvfb_ = spawn(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (xvfb_ <= 0) {
      close(fds[0]);
      { fail("Xvfb could not be started (is the xvfb package installed?)"); return; }
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) { fail("Xvfb did not report a display"); return; }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);

    if (options.window_manager) {
      wm_ = spawn({"openbox", "--sm-disable"}, nullptr);
      if (wm_ <= 0 || !wait_for_window_manager()) { fail("openbox did not start on " + display_); return; }
    }
    ok_ = true;
  }

  ~XvfbSession() {
    stop(wm_);
    stop(xvfb_);
  }

  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool available() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& display() const { return display_; }

  // Starts a helper program on this display (xdotool, xclip, setxkbmap ...) and
  // returns its pid, or -1.
  static pid_t spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

  // Runs a helper program to its end; returns its exit status (-1 when it could not run,
  // or did not end within `limit`). A helper that hangs (xdotool waiting on a display
  // that stopped answering, say) is killed and named on stderr, so the test fails at
  // that step instead of running into the suite's timeout with nothing said.
  static int run(const std::vector<std::string>& args, std::chrono::milliseconds limit = kRunLimit) {
    pid_t pid = spawn(args, nullptr);
    if (pid <= 0) return -1;
    int status = 0;
    if (!wait_exit(pid, status, limit)) {
      std::string line;
      for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
      std::fprintf(stderr, "`%s` did not end within %lld ms; killed\n", line.c_str(),
                   static_cast<long long>(limit.count()));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Longer than any helper a test runs takes on a loaded machine, far shorter than the
  // suite's timeout.
  static constexpr std::chrono::milliseconds kRunLimit{60'000};

  // Waits for `pid` to end, through a pidfd; false when it is still running at `limit`.
  static bool wait_exit(pid_t pid, int& status, std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(limit.count()));
      close(pidfd);
      if (ready == 0) return false;
    }
    return waitpid(pid, &status, 0) == pid;
  }

 private:
  void fail(std::string why) { why_ = std::move(why); }

  // openbox announces itself with _NET_SUPPORTING_WM_CHECK before it manages windows
  // (a window mapped in between stays unframed), so readiness is a probe window that
  // gets framed (ReparentNotify); a dropped map request is repeated.
  bool wait_for_window_manager() {
    Display* dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return false;
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(dpy, probe, StructureNotifyMask);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool framed = false;
    while (!framed && std::chrono::steady_clock::now() < deadline) {
      XUnmapWindow(dpy, probe);
      XMapWindow(dpy, probe);
      XFlush(dpy);
      const auto retry = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
      while (!framed && std::chrono::steady_clock::now() < retry) {
        while (!framed && XPending(dpy)) {
          XEvent e;
          XNextEvent(dpy, &e);
          framed = e.type == ReparentNotify;
        }
        if (framed) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retry - std::chrono::steady_clock::now());
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
      }
    }
    XDestroyWindow(dpy, probe);
    XCloseDisplay(dpy);
    return framed;
  }

  static void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
  }

  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
  std::string display_;
  std::string why_;
  bool ok_ = false;
};

}  // namespace vellumo::testing
