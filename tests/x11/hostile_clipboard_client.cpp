// An X client that misbehaves on the CLIPBOARD selection, for the tests that check
// the program stays bounded against it. One mode per run:
//   drip <ms>                 takes the CLIPBOARD and answers every request with an
//                             INCR transfer that never ends: one byte each time the
//                             requestor asks for the next step, <ms> after it asked.
//                             Prints "OWNER <window>" once it owns the selection and
//                             "REQUEST" for each request.
//   grab <ms>                 grabs the X server (no other client is served), prints
//                             "GRABBED", lets it go after <ms>, prints "RELEASED".
//   multiple <pairs> <count>  asks the CLIPBOARD's owner <count> times, one after the
//                             other, for MULTIPLE with <pairs> (UTF8_STRING, property)
//                             pairs, and never reads what it is given. Prints
//                             "ANSWERED <i> ok|refused" for each and "DONE".
// Both pace themselves with real time: they are the hostile peer, not the test.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int wait_ms(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

struct Drip {
  Window requestor;
  Atom property;
  Atom type;
  bool asked = false;  // the requestor deleted the property: it wants the next step
  Clock::time_point due;
};

int drip(Display* display, int step_ms) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  XSync(display, False);
  if (XGetSelectionOwner(display, clipboard) != window) return 3;
  say("OWNER " + std::to_string(window));

  std::vector<Drip> drips;
  while (true) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        say("REQUEST");
        XSelectInput(display, r.requestor, PropertyChangeMask);
        const long size = 1 << 20;
        XChangeProperty(display, r.requestor, r.property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        XSelectionEvent reply{SelectionNotify, 0, True, display, r.requestor, r.selection, r.target, r.property, r.time};
        XSendEvent(display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        drips.push_back(Drip{r.requestor, r.property, r.target, false, Clock::now()});
      } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
        for (Drip& d : drips) {
          if (d.requestor == e.xproperty.window && d.property == e.xproperty.atom && !d.asked) {
            d.asked = true;
            d.due = Clock::now() + std::chrono::milliseconds(step_ms);
          }
        }
      } else if (e.type == SelectionClear) {
        return 0;
      }
    }
    int timeout = -1;
    for (Drip& d : drips) {
      if (!d.asked) continue;
      if (Clock::now() >= d.due) {
        d.asked = false;
        XChangeProperty(display, d.requestor, d.property, d.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("x"), 1);
      } else {
        const int left = wait_ms(d.due);
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
    }
    XFlush(display);
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, timeout);
  }
}

int multiple(Display* display, int pairs, int count) {
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom multiple_atom = XInternAtom(display, "MULTIPLE", False);
  const Atom atom_pair = XInternAtom(display, "ATOM_PAIR", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom request_property = XInternAtom(display, "FLOOD_REQUEST", False);
  // Distinct properties, so that every pair could become a transfer of its own.
  std::vector<Atom> properties;
  for (int i = 0; i < std::min(pairs, 256); ++i)
    properties.push_back(XInternAtom(display, ("FLOOD_" + std::to_string(i)).c_str(), False));
  std::vector<long> list;
  for (int i = 0; i < pairs; ++i) {
    list.push_back(static_cast<long>(utf8));
    list.push_back(static_cast<long>(properties[static_cast<std::size_t>(i) % properties.size()]));
  }
  for (int i = 0; i < count; ++i) {
    XChangeProperty(display, window, request_property, atom_pair, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    XConvertSelection(display, clipboard, multiple_atom, request_property, window, CurrentTime);
    XFlush(display);
    const auto until = Clock::now() + std::chrono::seconds(20);
    bool answered = false;
    while (!answered) {
      XEvent e;
      while (!answered && XCheckTypedWindowEvent(display, window, SelectionNotify, &e)) {
        answered = true;
        say("ANSWERED " + std::to_string(i) + (e.xselection.property == None ? " refused" : " ok"));
      }
      if (answered) break;
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      if (poll(&p, 1, wait_ms(until)) <= 0) {
        say("DONE");
        return 4;
      }
    }
  }
  say("DONE");
  // Stays, never reading, until ended: its transfers stay open as long as it lives.
  while (true) {
    XEvent e;
    XNextEvent(display, &e);
  }
}

int grab(Display* display, int hold_ms) {
  XGrabServer(display);
  XSync(display, False);
  say("GRABBED");
  const auto until = Clock::now() + std::chrono::milliseconds(hold_ms);
  while (Clock::now() < until) poll(nullptr, 0, wait_ms(until));
  XUngrabServer(display);
  XSync(display, False);
  say("RELEASED");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("hostile client: no X display\n", stderr);
    return 2;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "drip" && argc == 3) return drip(display, std::atoi(argv[2]));
  if (mode == "grab" && argc == 3) return grab(display, std::atoi(argv[2]));
  if (mode == "multiple" && argc == 4) return multiple(display, std::atoi(argv[2]), std::atoi(argv[3]));
  std::fputs("usage: hostile_clipboard_client drip <ms> | grab <ms> | multiple <pairs> <count>\n", stderr);
  return 2;
}
