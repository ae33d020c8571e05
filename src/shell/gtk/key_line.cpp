#include "shell/gtk/key_line.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <array>
#include <cstdint>

#include "platform/log.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";

// The descriptor the SIGTSTP handler signals: the line's, while its thread runs.
std::atomic<int> stop_fd{-1};

void on_terminal_stop(int) {
  const int saved = errno;
  const int fd = stop_fd.load();
  const std::uint64_t one = 1;
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
  errno = saved;
}

}  // namespace

KeyLine::KeyLine(const std::string& display_name) : display_(platform::x11::open_display(display_name.c_str())) {
  if (!display_) {
    platform::log::warn(kLogTarget, "XOpenDisplay failed for the hotkey's own connection");
    return;
  }
  // A held key repeats with presses alone, as on GDK's connection: a release in between
  // would make each repeat of the hotkey a new press.
  XkbSetDetectableAutoRepeat(display_.get(), True, nullptr);
  // Every key let go, whichever window has the focus: a hotkey's key let go in a window
  // of the program's own (GDK reads that on its connection, in its own time) must be
  // heard here before the next press, which X may report here at once. Raw events reach
  // every client that asks for them, grabs or not, from XInput 2.1 on.
  int event = 0, error = 0, major = 2, minor = 1;
  if (XQueryExtension(display_.get(), "XInputExtension", &xi_opcode_, &event, &error) &&
      XIQueryVersion(display_.get(), &major, &minor) == Success && (major > 2 || minor >= 1)) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display_.get(), DefaultRootWindow(display_.get()), &mask, 1);
  } else {
    xi_opcode_ = -1;
    platform::log::warn(kLogTarget, "no XInput 2.1 on this display: a hotkey's release is seen only by polling");
  }
  thread_ = std::thread(&KeyLine::run, this);
  // Only with the thread running: a stop no thread takes would never stop the process.
  stop_fd.store(stop_.get());
  struct sigaction action{};
  action.sa_handler = &on_terminal_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

KeyLine::~KeyLine() {
  if (thread_.joinable()) {
    signal(SIGTSTP, SIG_DFL);
    stop_fd.store(-1);
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    listener_ = nullptr;
  }
  wake_.signal();
  if (thread_.joinable()) thread_.join();
}

void KeyLine::drain() {
  Display* d = display_.get();
  while (d && XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (!listener_) continue;
    if (event.type == KeyPress || event.type == KeyRelease) {
      listener_->key(d, event.xkey);
    } else if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_ &&
               XGetEventData(d, &event.xcookie)) {
      if (event.xcookie.evtype == XI_RawKeyRelease) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        listener_->released(static_cast<unsigned int>(raw->detail), static_cast<std::uint32_t>(raw->time));
      }
      XFreeEventData(d, &event.xcookie);
    }
  }
}

void KeyLine::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    drain();
    const auto now = std::chrono::steady_clock::now();
    if (alarm_ && now >= *alarm_) {
      alarm_.reset();
      if (listener_) listener_->alarm(display_.get(), now);
      continue;
    }
    int timeout = -1;
    if (alarm_) {
      // Rounded up: woken before the alarm, the thread would only sleep again.
      timeout = static_cast<int>(std::max<std::int64_t>(
          std::chrono::ceil<std::chrono::milliseconds>(*alarm_ - now).count(), 1));
    }
    std::array<pollfd, 3> fds{pollfd{ConnectionNumber(display_.get()), POLLIN, 0}, pollfd{wake_.get(), POLLIN, 0},
                              pollfd{stop_.get(), POLLIN, 0}};
    lock.unlock();
    ::poll(fds.data(), fds.size(), timeout);
    wake_.drain();
    lock.lock();
    if (fds[2].revents & POLLIN) {
      stop_.drain();
      stop_process();
    }
  }
}

void KeyLine::stop_process() {
  Display* d = display_.get();
  drain();
  if (listener_) listener_->suspend(d);
  // A press that came after the last look activated the hotkey's passive grab, which
  // freezes the keyboard until the press is taken: with the hotkeys' grabs gone no other
  // can, and this one is let go and the keyboard thawed, or it would stay frozen while
  // the process is stopped.
  XUngrabKeyboard(d, CurrentTime);
  XAllowEvents(d, AsyncKeyboard, CurrentTime);
  XSync(d, False);
  // Every thread stops here, this one holding the lock; the next line runs once the
  // process is continued.
  raise(SIGSTOP);
  if (listener_) listener_->resume(d);
  XFlush(d);
}

}  // namespace vellumo::shell::gtk
