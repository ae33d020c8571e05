#pragma once
// The PRIMARY selection seen from outside the program: the page claims it for the
// text selected in it, so a selection's text shows what the page has taken in.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "x11/x11_fixture.hpp"

namespace vellumo::testing {

// The PRIMARY selection, which the page claims for the text selected in it, watched
// on a connection of the test's own: each owner change is seen at once and its text
// read back.
class PrimarySelection {
 public:
  PrimarySelection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    primary_ = XInternAtom(display_, "PRIMARY", False);
    int error_base = 0;
    XFixesQueryExtension(display_, &event_base_, &error_base);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display_, window_, primary_, XFixesSetSelectionOwnerNotifyMask);
    XSync(display_, False);
  }
  ~PrimarySelection() {
    if (display_) XCloseDisplay(display_);
  }
  PrimarySelection(const PrimarySelection&) = delete;
  PrimarySelection& operator=(const PrimarySelection&) = delete;

  // Waits until the selection holds `text`; false at the deadline.
  bool wait_for(const std::string& text, std::chrono::milliseconds within) {
    return wait_until([&](const std::string& held) { return held == text; }, within);
  }

  // Waits until the selection's text satisfies `holds`; false at the deadline.
  bool wait_until(const std::function<bool(const std::string&)>& holds, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    bool changed = false;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == event_base_ + XFixesSelectionNotify) changed = true;
      }
      if (changed) {
        changed = false;
        if (auto held = read(deadline); held && holds(*held)) return true;
        continue;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, remaining_ms(deadline));
    }
    return false;
  }

 private:
  std::optional<std::string> read(std::chrono::steady_clock::time_point deadline) {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "ACCEPTANCE_PRIMARY", False);
    XConvertSelection(display_, primary_, utf8, property, window_, CurrentTime);
    XFlush(display_);
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent event;
      if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
        if (event.xselection.property == None) return std::nullopt;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<std::string> text;
        if (XGetWindowProperty(display_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data) {
          text = std::string(reinterpret_cast<const char*>(data), count);
          XFree(data);
        }
        return text;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, std::min(remaining_ms(deadline), 50));
    }
    return std::nullopt;
  }

  Display* display_;
  Atom primary_ = 0;
  int event_base_ = 0;
  Window window_ = 0;
};

}  // namespace vellumo::testing
