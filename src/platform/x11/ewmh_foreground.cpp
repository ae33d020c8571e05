#include "platform/x11/ewmh_foreground.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/log.hpp"
#include "platform/x11/x_clients.hpp"


namespace vellumo::platform::x11 {

struct WatchDispatch {
  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    static_cast<EwmhForeground*>(self)->on_watch_readable();
    return G_SOURCE_CONTINUE;
  }
};

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// How the request to activate a window says who asks: 2 is a pager, i.e. the user's
// own choice, which window managers honour without focus-stealing checks. The paste
// goes back to the window the user was working in.
constexpr long kSourcePager = 2;

bool has_atom(const WindowProperty& property, Atom atom) {
  auto longs = property.longs();
  return std::any_of(longs.begin(), longs.end(), [&](long a) { return static_cast<Atom>(a) == atom; });
}

}  // namespace

EwmhForeground::Atoms::Atoms(const XConnection& x)
    : active_window(x.atom("_NET_ACTIVE_WINDOW")),
      wm_pid(x.atom("_NET_WM_PID")),
      wm_name(x.atom("_NET_WM_NAME")),
      window_type(x.atom("_NET_WM_WINDOW_TYPE")),
      type_desktop(x.atom("_NET_WM_WINDOW_TYPE_DESKTOP")),
      type_dock(x.atom("_NET_WM_WINDOW_TYPE_DOCK")) {}

std::expected<std::unique_ptr<EwmhForeground>, std::string> EwmhForeground::create(GMainContext* main_context) {
  auto x = XConnection::open();
  if (!x) return std::unexpected(x.error());
  return std::unique_ptr<EwmhForeground>(new EwmhForeground(std::move(*x), main_context));
}

EwmhForeground::EwmhForeground(XConnection query, GMainContext* main_context)
    : query_(std::move(query)), atoms_(query_), main_context_(main_context) {}

EwmhForeground::~EwmhForeground() = default;

Window EwmhForeground::active_window(const XConnection& x, const Atoms& atoms) {
  auto property = read_property(x.get(), x.root(), atoms.active_window, 64);
  if (!property || property->longs().empty()) return None;
  return static_cast<Window>(property->longs()[0]);
}

WindowId EwmhForeground::foreground_window() {
  std::lock_guard lock(mutex_);
  return active_window(query_, atoms_);
}

ProcessId EwmhForeground::current_process_id() { return static_cast<ProcessId>(getpid()); }

ProcessId EwmhForeground::window_process_id(WindowId window) {
  if (window == kNoWindow) return 0;
  std::lock_guard lock(mutex_);
  Display* display = query_.get();
  if (auto pid = read_property(display, static_cast<Window>(window), atoms_.wm_pid, 64);
      pid && pid->type == XA_CARDINAL && !pid->longs().empty() && pid->longs()[0] > 0)
    return static_cast<ProcessId>(pid->longs()[0]);
  // Not every client sets _NET_WM_PID; the server knows the pid of local clients.
  return client_process(display, static_cast<XID>(window)).value_or(0);
}

std::optional<std::string> EwmhForeground::window_class(WindowId window) {
  if (window == kNoWindow) return std::nullopt;
  std::lock_guard lock(mutex_);
  Display* display = query_.get();
  const Window w = static_cast<Window>(window);
  if (auto types = read_property(display, w, atoms_.window_type, 256); types && types->format == 32) {
    if (has_atom(*types, atoms_.type_desktop)) return std::string(kDesktopWindowClass);
    if (has_atom(*types, atoms_.type_dock)) return std::string(kDockWindowClass);
  }
  // WM_CLASS is two NUL-terminated strings, the instance name and the class.
  auto wm_class = read_property(display, w, XA_WM_CLASS, 1024);
  if (!wm_class || wm_class->format != 8) return std::nullopt;
  std::string_view text = wm_class->text();
  const auto first_end = text.find('\0');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view cls = text.substr(first_end + 1);
  if (auto end = cls.find('\0'); end != std::string_view::npos) cls = cls.substr(0, end);
  if (cls.empty()) return std::nullopt;
  return std::string(cls);
}

std::optional<std::string> EwmhForeground::window_title(WindowId window) {
  if (window == kNoWindow) return std::nullopt;
  std::lock_guard lock(mutex_);
  Display* display = query_.get();
  const Window w = static_cast<Window>(window);
  if (auto name = read_property(display, w, atoms_.wm_name, 4096); name && name->format == 8 && name->items > 0)
    return std::string(name->text());
  // Older clients name their windows in WM_NAME only, in Latin-1 or compound text.
  XTextProperty property{};
  XErrorTrap quiet(query_);
  if (!XGetWMName(display, w, &property) || !property.value) return std::nullopt;
  XPtr<unsigned char> value(property.value);
  char** list = nullptr;
  int count = 0;
  std::optional<std::string> title;
  if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list) {
    if (count > 0 && list[0] && list[0][0]) title = std::string(list[0]);
    XFreeStringList(list);
  }
  return title;
}

bool EwmhForeground::set_foreground(WindowId window) {
  if (window == kNoWindow) return false;
  // The caller's own connection: the wait below must not hold up other queries.
  auto x = XConnection::open();
  if (!x) return false;
  Display* display = x->get();
  const Window target = static_cast<Window>(window);
  {
    XErrorTrap quiet(*x);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes)) return false;  // closed meanwhile
  }
  XSelectInput(display, x->root(), PropertyChangeMask);
  if (active_window(*x, atoms_) == target) return true;

  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = target;
  request.xclient.message_type = atoms_.active_window;
  request.xclient.format = 32;
  request.xclient.data.l[0] = kSourcePager;
  request.xclient.data.l[1] = CurrentTime;
  XErrorTrap trap(*x);
  XSendEvent(display, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  if (auto error = trap.check()) {
    log_x_failure("XSendEvent (_NET_ACTIVE_WINDOW)", *error);
    return false;
  }

  // The window manager answers by setting _NET_ACTIVE_WINDOW; every change of it
  // is a property event on the root window.
  const SteadyTime deadline = std::chrono::steady_clock::now() + kActivationWait;
  while (true) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == atoms_.active_window &&
          active_window(*x, atoms_) == target)
        return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  return active_window(*x, atoms_) == target;
}

bool EwmhForeground::watch_foreground(std::function<void(const ForegroundChange&)> on_change) {
  if (!on_change) return false;
  std::lock_guard lock(watch_mutex_);
  if (!watch_) {
    auto x = XConnection::open();
    if (!x) return false;
    XErrorTrap trap(*x);
    XSelectInput(x->get(), x->root(), PropertyChangeMask);
    if (auto error = trap.check()) {
      log_x_failure("XSelectInput (root window properties)", *error);
      return false;
    }
    watch_.emplace(std::move(*x));
    watch_source_.reset(g_unix_fd_source_new(ConnectionNumber(watch_->get()), G_IO_IN));
    g_source_set_callback(watch_source_.get(), G_SOURCE_FUNC(WatchDispatch::on_readable), this, nullptr);
    g_source_attach(watch_source_.get(), main_context_);
  }
  watchers_.push_back(std::move(on_change));
  return true;
}

void EwmhForeground::on_watch_readable() {
  Display* display = watch_->get();
  while (true) {
    bool changed = false;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == atoms_.active_window) changed = true;
    }
    if (!changed) return;
    // Every batch of changes is reported with the window in front now, even when it
    // is the one reported last: the focus may have gone elsewhere and back in
    // between, and the watcher may not have known where it was before.
    const ForegroundChange change{static_cast<WindowId>(active_window(*watch_, atoms_)), 0};
    std::vector<std::function<void(const ForegroundChange&)>> watchers;
    {
      std::lock_guard lock(watch_mutex_);
      watchers = watchers_;
    }
    for (const auto& watcher : watchers) {
      try {
        watcher(change);
      } catch (...) {
        log::warn(kLogTarget, "a foreground watcher failed");
      }
    }
    // Reading the property may have queued further changes without the socket
    // becoming readable again: handle them now.
    if (XEventsQueued(display, QueuedAlready) == 0) return;
  }
}

}  // namespace vellumo::platform::x11
