#pragma once
// Looks at the X server the way a window manager would: the program's top-level
// windows (found by WM_WINDOW_ROLE, which the shell sets to the window's label),
// whether they are mapped, their decorations, position and the active window. Each
// call asks the server afresh on the inspector's own connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellumo::testing {

class XInspector {
 public:
  XInspector() : display_(XOpenDisplay(nullptr)) {}
  ~XInspector() {
    if (!display_) return;
    if (probe_) XDestroyWindow(display_, probe_);
    XCloseDisplay(display_);
  }
  XInspector(const XInspector&) = delete;
  XInspector& operator=(const XInspector&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // The client window with this role (and, when given, of this process), or 0.
  Window find(const std::string& role, long pid = 0) {
    const Quiet quiet(display_);  // windows may vanish while the tree is walked
    Window found = 0;
    walk(DefaultRootWindow(display_), 0, [&](Window w) {
      if (found || text_property(w, "WM_WINDOW_ROLE") != role) return;
      if (pid != 0 && cardinal(w, "_NET_WM_PID").value_or(0) != pid) return;
      found = w;
    });
    return found;
  }

  bool viewable(Window w) {
    const Quiet quiet(display_);
    XWindowAttributes attributes{};
    return w && XGetWindowAttributes(display_, w, &attributes) && attributes.map_state == IsViewable;
  }

  // _MOTIF_WM_HINTS says whether the window asks for a frame; true when it does not say.
  bool decorated(Window w) {
    const Quiet quiet(display_);
    auto hints = longs(w, "_MOTIF_WM_HINTS");
    constexpr long kDecorationsFlag = 1L << 1;
    if (hints.size() < 3 || !(hints[0] & kDecorationsFlag)) return true;
    return hints[2] != 0;
  }

  // The window's top-left corner on the root window.
  std::pair<int, int> root_position(Window w) {
    const Quiet quiet(display_);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // Whether the window shows more than one colour: something has been drawn in it.
  bool drawn(Window w) {
    const Quiet quiet(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, w, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = XGetImage(display_, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    bool varied = false;
    const unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < attributes.height && !varied; y += 3) {
      for (int x = 0; x < attributes.width && !varied; x += 3) varied = XGetPixel(image, x, y) != first;
    }
    XDestroyImage(image);
    return varied;
  }

  Window active_window() {
    auto v = longs(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    return v.empty() ? 0 : static_cast<Window>(v[0]);
  }

  // A round trip through the program that owns `w`: a _NET_WM_PING it answers on its
  // main loop. Once the answer is back, the program has handled everything it got
  // before (a finished set-up, a message it acknowledged earlier), and the X server
  // has handled every request it made before answering.
  bool ping(Window w, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const Window root = DefaultRootWindow(display_);
    const long stamp = ++stamp_;
    XSelectInput(display_, root, SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("_NET_WM_PING"));
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(w);
    {
      const Quiet quiet(display_);  // the window may be gone
      XSendEvent(display_, w, False, NoEventMask, &event);
    }
    const bool answered = next_event(timeout, [&](const XEvent& e) {
      return e.type == ClientMessage && e.xclient.window == root && e.xclient.message_type == atom("WM_PROTOCOLS") &&
             e.xclient.data.l[0] == static_cast<long>(atom("_NET_WM_PING")) && e.xclient.data.l[1] == stamp;
    });
    XSelectInput(display_, root, NoEventMask);
    return answered;
  }

  // A round trip through the window manager: it answers _NET_REQUEST_FRAME_EXTENTS
  // by setting the property on a window of the inspector's own. Everything the X
  // server sent the window manager before (a map or a resize it was asked for) has
  // been handled by then, and the server has carried out what it did about it.
  bool sync_with_window_manager(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (!probe_) {
      probe_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(display_, probe_, PropertyChangeMask);
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe_;
    event.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
    event.xclient.format = 32;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    return next_event(timeout, [&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == probe_ && e.xproperty.atom == atom("_NET_FRAME_EXTENTS");
    });
  }

  // Polls `condition` until it holds or `timeout` passes; returns whether it held.
  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  // X errors (a window gone meanwhile) are ignored while it lives; the previous
  // handler (GDK's, in the shell tests) comes back afterwards.
  class Quiet {
   public:
    explicit Quiet(Display* d) : display_(d), previous_(XSetErrorHandler(&ignore)) {}
    ~Quiet() {
      XSync(display_, False);
      XSetErrorHandler(previous_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* display_;
    XErrorHandler previous_;
  };

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // Reads the inspector's events until one satisfies `match` (true) or the time is up.
  bool next_event(std::chrono::milliseconds timeout, const std::function<bool(const XEvent&)>& match) {
    XFlush(display_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (match(e)) return true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
  }

  void walk(Window w, int depth, const std::function<void(Window)>& visit) {
    visit(w);
    if (depth >= 3) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return;
    std::vector<Window> kids(children, children + count);
    if (children) XFree(children);
    for (Window c : kids) walk(c, depth + 1, visit);
  }

  std::vector<long> longs(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
  }

  std::optional<long> cardinal(Window w, const char* name) {
    auto v = longs(w, name);
    if (v.empty()) return std::nullopt;
    return v[0];
  }

  std::string text_property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 256, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 8) {
      out.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return out;
  }

  Display* display_;
  Window probe_ = 0;  // receives the window manager's answers
  long stamp_ = 0x5e000000;  // tells the inspector's pings from the window manager's
};

// Pixels of a window, to see what a page has painted.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

inline std::optional<Frame> grab(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame f{a.width, a.height, {}};
  f.pixels.resize(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) f.pixels[static_cast<std::size_t>(y) * a.width + x] = XGetPixel(image, x, y);
  XDestroyImage(image);
  return f;
}

inline std::size_t differing(const Frame& a, const Frame& b, const std::vector<bool>* mask = nullptr) {
  if (a.width != b.width || a.height != b.height) return a.pixels.size() + 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (a.pixels[i] != b.pixels[i] && !(mask && (*mask)[i])) ++n;
  return n;
}

// A window as it looks once drawn (the popup as summoned, say): a reference frame and
// the pixels that change by themselves (the blinking caret), left out of every comparison.
struct Look {
  Frame frame;
  std::vector<bool> moving;
  // The list may be drawn a pixel higher or lower from one summon to the next (the
  // virtual list's scroll offset), which changes the text's edges: up to 4 % of the
  // pixels may differ. A stale frame (another query, its list) differs in far more.
  bool matches(const Frame& f) const { return differing(frame, f, &moving) * 25 < frame.pixels.size(); }
};

// Waits until the window stops changing (the caret aside) and returns its look.
inline std::optional<Look> settled_look(Display* d, Window w) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::vector<Frame> frames;
    for (int i = 0; i < 14; ++i) {
      if (auto f = grab(d, w)) frames.push_back(std::move(*f));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (frames.size() < 14) continue;
    Look look{frames.front(), std::vector<bool>(frames.front().pixels.size(), false)};
    std::size_t moving = 0;
    bool same_size = true;
    for (const Frame& f : frames) {
      if (f.width != look.frame.width || f.height != look.frame.height) same_size = false;
      if (!same_size) break;
      for (std::size_t i = 0; i < f.pixels.size(); ++i)
        if (f.pixels[i] != look.frame.pixels[i] && !look.moving[i]) look.moving[i] = true, ++moving;
    }
    // A caret is a few hundred pixels at most; more means the page still draws. A
    // window of one colour has not been drawn yet.
    const auto& px = look.frame.pixels;
    const bool drawn = std::any_of(px.begin(), px.end(), [&](std::uint32_t p) { return p != px.front(); });
    if (same_size && drawn && moving < 1500) return look;
  }
  return std::nullopt;
}

}  // namespace vellumo::testing
