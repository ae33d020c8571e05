/*
 * Runs a small X client whose worker thread serves selection requests from a window of its own.
 * The thread turns a save request into a conversion of the clipboard, stores the text when the
 * reply arrives, takes the clipboard over and serves pastes from that copy. The saved text passes
 * between the worker and the test's thread under a mutex, and a pipe wakes the worker to end it.
 */
#pragma once
// A clipboard manager stand-in on the test display, for tests of what stays on the
// clipboard after a program that owned it has ended.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vellumo::testing {

// A clipboard manager as the freedesktop convention describes one: it owns
// CLIPBOARD_MANAGER; asked for SAVE_TARGETS, it copies the clipboard's text, takes
// the CLIPBOARD over and from then on answers for it. A silent one owns
// CLIPBOARD_MANAGER and never answers, like a manager that hangs.
class MiniClipboardManager {
 public:
  enum class Kind { Saving, Silent };
  explicit MiniClipboardManager(Kind kind = Kind::Saving) : kind_(kind), display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    manager_ = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
    save_targets_ = XInternAtom(display_, "SAVE_TARGETS", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    property_ = XInternAtom(display_, "MINI_MANAGER", False);
    XSetSelectionOwner(display_, manager_, window_, CurrentTime);
    // Waits until the server has processed the claim, so other programs can find the manager as
    // soon as the constructor returns.
    XSync(display_, False);
    pipe2(wake_, O_CLOEXEC);
    // From here until the join, the worker alone uses the display connection.
    thread_ = std::thread([this] { run(); });
  }
  // The byte makes the pipe readable, which ends a poll that has no timeout. Pipe and connection
  // close after the join, as the worker uses them until then.
  ~MiniClipboardManager() {
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    XCloseDisplay(display_);
  }

  // Returns at once after an earlier save, since saved_ is never cleared. An empty string is a
  // save that yielded no text; nullopt is a timeout.
  std::optional<std::string> wait_saved(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!saved_cv_.wait_for(lock, timeout, [this] { return saved_.has_value(); })) return std::nullopt;
    return saved_;
  }

 private:
  void run() {
    XSelectionRequestEvent save{};
    while (true) {
      // Empties Xlib's own queue before polling, because events already read from the socket would
      // not wake poll. XPending also flushes the conversion request below.
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          if (r.selection == manager_ && r.target == save_targets_) {
            // Other requests still reach answer(), which refuses them as nothing was saved.
            if (kind_ == Kind::Silent) continue;
            // Kept until the clipboard's text arrives in a later event, when the requestor is
            // notified.
            save = r;
            XConvertSelection(display_, clipboard_, utf8_, property_, window_, r.time);
          } else {
            answer(r);
          }
        } else if (e.type == SelectionNotify && e.xselection.selection == clipboard_) {
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char* data = nullptr;
          std::string text;
          // The length counts 4-byte units, so 1 << 20 reads up to 4 MiB. A refused conversion has
          // property None and leaves the text empty.
          if (e.xselection.property != None &&
              XGetWindowProperty(display_, window_, property_, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                 &count, &after, &data) == Success && data) {
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
          }
          {
            std::lock_guard lock(mutex_);
            saved_ = text;
          }
          XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
          XSelectionEvent done{SelectionNotify, 0, True, display_, save.requestor, save.selection, save.target,
                               save.property, save.time};
          XSendEvent(display_, save.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&done));
          XFlush(display_);
          saved_cv_.notify_all();
        }
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents) return;
    }
  }

  // A reply whose property stays None tells the requestor it was refused, as for a target other
  // than UTF8_STRING.
  void answer(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{SelectionNotify, 0, True, display_, r.requestor, r.selection, r.target, None, r.time};
    std::optional<std::string> text;
    {
      std::lock_guard lock(mutex_);
      text = saved_;
    }
    if (r.selection == clipboard_ && r.target == utf8_ && text) {
      XChangeProperty(display_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
      reply.property = r.property;
    }
    XSendEvent(display_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  Kind kind_;
  Display* display_;
  Window window_;
  Atom clipboard_, manager_, save_targets_, utf8_, property_;
  int wake_[2];
  std::mutex mutex_;
  std::condition_variable saved_cv_;
  std::optional<std::string> saved_;
  std::thread thread_;
};

}  // namespace vellumo::testing
