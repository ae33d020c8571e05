#pragma once
// What the desktop tests share: helper programs read line by line, running a GLib
// context until something happened, waiting for a clipboard owner change, a private
// session bus. Every wait is bounded and ends as soon as its event arrives.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/xvfb_session.hpp"

extern char** environ;

namespace vellumo::testing {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

inline int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<Millis>(deadline - std::chrono::steady_clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A program started by the test whose standard output is read line by line; it is
// ended (SIGTERM) with the object unless it ended before.
class HelperProcess {
 public:
  explicit HelperProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~HelperProcess() {
    terminate();
    if (out_ >= 0) close(out_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // The next line; nullopt when the time is up or the program closed its output.
  std::optional<std::string> read_line(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Skips lines until one starts with `prefix`; returns the rest of that line.
  std::optional<std::string> wait_for(std::string_view prefix, Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = read_line(Millis(remaining_ms(deadline)))) {
      if (line->starts_with(prefix)) return line->substr(prefix.size());
    }
    return std::nullopt;
  }

  // Everything the program writes until it closes its output (or the time is up).
  std::string read_all(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::string out;
    out.swap(buffer_);
    return out;
  }

  // The exit status once the program has ended (-1: killed, or still running at
  // the deadline).
  int wait_exit(Millis timeout) {
    const auto status = wait_status(timeout);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  // The wait status once the program has ended; nullopt while it still runs.
  std::optional<int> wait_status(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      // Its output closes when it ends: wait on that instead of sleeping.
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, std::min(remaining_ms(deadline), 50)) > 0) {
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
    return std::nullopt;
  }

  void terminate() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};


// The private display of these tests; XvfbSession waits until openbox frames windows.
class DesktopSession {
 public:
  bool available() const { return xvfb_.available(); }
  std::string why() const { return xvfb_.why(); }
  const std::string& display() const { return xvfb_.display(); }

 private:
  XvfbSession xvfb_;
};

inline std::string from_hex(std::string_view hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
  return out;
}

// Runs the context until `done` holds; false when `timeout` passed first. A short
// tick re-checks `done` for conditions that do not come through the context.
inline bool pump_until(GMainContext* context, const std::function<bool()>& done, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  GSource* tick = g_timeout_source_new(10);
  g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context);
  bool ok = done();
  while (!ok && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(context, TRUE);
    ok = done();
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  return ok;
}

// Reports CLIPBOARD owner changes to the test on a connection of its own, so it can
// wait for another program's copy to have happened.
class ClipboardOwnerWatch {
 public:
  ClipboardOwnerWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    int error_base;
    XFixesQueryExtension(display_, &event_base_, &error_base);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display_, window_, XInternAtom(display_, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask);
    XSync(display_, False);
  }
  ~ClipboardOwnerWatch() {
    if (display_) XCloseDisplay(display_);
  }
  ClipboardOwnerWatch(const ClipboardOwnerWatch&) = delete;
  ClipboardOwnerWatch& operator=(const ClipboardOwnerWatch&) = delete;

  // Waits for the next owner change; its new owner, or nullopt at the deadline.
  std::optional<Window> next_change(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == event_base_ + XFixesSelectionNotify)
          return reinterpret_cast<XFixesSelectionNotifyEvent&>(event).owner;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) return std::nullopt;
    }
  }

 private:
  Display* display_;
  int event_base_ = 0;
  Window window_ = 0;
};

// Copies `text` to the CLIPBOARD as another program (xclip, which stays in the
// background as the owner; `extra` are further xclip options such as "-t", a target)
// and waits until it owns the selection.
inline bool foreign_copy(const std::string& text, const std::vector<std::string>& extra = {}) {
  ClipboardOwnerWatch watch;
  std::vector<std::string> args = {"sh", "-c", "printf %s \"$0\" | xclip -selection clipboard -i \"$@\"", text};
  args.insert(args.end(), extra.begin(), extra.end());
  if (XvfbSession::run(args) != 0) return false;
  return watch.next_change(5s).has_value();
}

// Reads the CLIPBOARD as another program would (xclip -o) in the given target.
inline std::optional<std::string> foreign_paste(const std::string& target = "UTF8_STRING") {
  HelperProcess xclip({"xclip", "-selection", "clipboard", "-o", "-t", target});
  std::string out = xclip.read_all(10s);
  if (xclip.wait_exit(5s) != 0) return std::nullopt;
  return out;
}

// A private session bus for one test (dbus-daemon), named in
// DBUS_SESSION_BUS_ADDRESS while it lives.
class PrivateBus {
 public:
  PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
    if (!daemon_.started()) return;
    if (auto address = daemon_.read_line(5s); address && !address->empty()) {
      address_ = *address;
      setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
  }
  ~PrivateBus() {
    daemon_.terminate();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool available() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  HelperProcess daemon_;
  std::string address_;
};

}  // namespace vellumo::testing
