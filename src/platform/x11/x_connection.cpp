#include "platform/x11/x_connection.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/log.hpp"

namespace vellumo::platform::x11 {
namespace {

// The traps open on each of our connections. Xlib has one error handler for the
// whole process; it finds the connection here. Connections that are not ours (the
// GTK shell's) go to the handler that was installed before.
struct Registry {
  std::mutex mutex;
  std::map<Display*, std::vector<TrapRecord*>> traps;
  XErrorHandler previous = nullptr;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string error_name(Display* display, int code) {
  char text[160] = {};
  XGetErrorText(display, code, text, sizeof text);
  std::string_view view(text);
  // "BadWindow (invalid Window parameter)" -> "BadWindow"
  if (auto cut = view.find(" ("); cut != std::string_view::npos) view = view.substr(0, cut);
  if (view.empty()) return "X error " + std::to_string(code);
  return std::string(view);
}

int on_x_error(Display* display, XErrorEvent* event) {
  Registry& r = registry();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.traps.find(display);
    if (it != r.traps.end()) {
      bool trapped = false;
      for (TrapRecord* record : it->second) {
        if (event->serial < record->start) continue;
        trapped = true;
        if (!record->serial) {
          record->serial = event->serial;
          record->error_code = event->error_code;
        }
      }
      if (trapped) return 0;
    } else {
      previous = r.previous;
    }
  }
  if (previous) return previous(display, event);
  log_x_failure("X request " + std::to_string(event->request_code) + "." + std::to_string(event->minor_code),
                error_name(display, event->error_code));
  return 0;
}

void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XErrorHandler previous = XSetErrorHandler(&on_x_error);
    std::lock_guard lock(registry().mutex);
    registry().previous = previous == &on_x_error ? nullptr : previous;
  });
}

}  // namespace

void log_x_failure(std::string_view call, std::string_view reason) {
  std::string line(call);
  line += " failed: ";
  line += reason;
  log::warn(kLogTarget, line);
}

namespace {

// Held shared while a connection is being opened, and alone while a server grab lasts.
std::shared_mutex& connect_gate() {
  static std::shared_mutex gate;
  return gate;
}

// Whether this thread holds the gate for a grab of its own.
thread_local bool grab_held = false;

}  // namespace

Display* open_display(const char* name) {
  std::shared_lock opening(connect_gate());
  return XOpenDisplay(name);
}

void grab_server(Display* display) {
  if (!grab_held) {
    connect_gate().lock();
    grab_held = true;
  }
  XGrabServer(display);
}

void ungrab_server(Display* display) {
  // Sent before the gate opens: a connection opened at once must find the server free.
  XUngrabServer(display);
  XFlush(display);
  if (!grab_held) return;
  grab_held = false;
  connect_gate().unlock();
}

std::expected<XConnection, std::string> XConnection::open() {
  install_error_handler();
  Display* display = open_display(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    std::string sentence = "Couldn't connect to the X display";
    if (name && *name) sentence += std::string(" ") + name;
    log_x_failure("XOpenDisplay", name && *name ? name : "DISPLAY is not set");
    return std::unexpected(sentence);
  }
  {
    std::lock_guard lock(registry().mutex);
    registry().traps[display];
  }
  return XConnection(display);
}

XConnection& XConnection::operator=(XConnection&& other) noexcept {
  if (this != &other) {
    this->~XConnection();
    display_ = other.display_;
    other.display_ = nullptr;
  }
  return *this;
}

XConnection::~XConnection() {
  if (!display_) return;
  XCloseDisplay(display_);
  std::lock_guard lock(registry().mutex);
  registry().traps.erase(display_);
  display_ = nullptr;
}

std::string XConnection::atom_name(Atom atom) const {
  if (atom == None) return {};
  XErrorTrap trap(*this);
  XPtr<char> name(XGetAtomName(display_, atom));
  return name ? std::string(name.get()) : std::string();
}

// ---- XErrorTrap -------------------------------------------------------------

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  record_.start = NextRequest(display_);
  std::lock_guard lock(registry().mutex);
  registry().traps[display_].push_back(&record_);
}

XErrorTrap::~XErrorTrap() {
  std::lock_guard lock(registry().mutex);
  auto it = registry().traps.find(display_);
  if (it == registry().traps.end()) return;
  std::erase(it->second, &record_);
}

std::optional<std::string> XErrorTrap::check() {
  XSync(display_, False);
  int code = 0;
  {
    std::lock_guard lock(registry().mutex);
    if (!record_.serial) return std::nullopt;
    failed_serial_ = record_.serial;
    code = record_.error_code;
  }
  return error_name(display_, code);
}

// ---- properties ---------------------------------------------------------------

std::span<const long> WindowProperty::longs() const {
  if (format != 32) return {};
  return {reinterpret_cast<const long*>(bytes.data()), items};
}

std::string_view WindowProperty::text() const {
  if (format != 8) return {};
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<WindowProperty> read_property(Display* display, Window window, Atom property, long max_bytes,
                                            bool delete_after) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* raw = nullptr;
  // A window that has gone is an ordinary answer here, not a failure to log. The
  // request has a reply, so its error is in before the call returns.
  XErrorTrap quiet(display);
  const int status = XGetWindowProperty(display, window, property, 0, (max_bytes + 3) / 4, delete_after ? True : False,
                                        AnyPropertyType, &type, &format, &items, &after, &raw);
  XPtr<unsigned char> data(raw);
  if (status != Success || type == None) return std::nullopt;
  WindowProperty out;
  out.type = type;
  out.format = format;
  out.items = items;
  std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  if (data && unit) out.bytes.assign(data.get(), data.get() + items * unit);
  return out;
}

}  // namespace vellumo::platform::x11
