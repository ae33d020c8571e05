#pragma once
// One X connection with an owner, and the means to tell whether requests made on it
// failed. Each service of the Linux desktop opens the connections it needs and uses
// each from one thread at a time (the clipboard owner has its own, the keystroke
// injector one per batch), so no request of one service waits behind another's.
//
// X errors arrive asynchronously; an XErrorTrap collects those of the requests made
// since it was set up, and check() waits for the server (one round trip) and names
// the first one. Errors outside a trap are logged with the request that failed,
// never ended with the process (Xlib's default).
#include <X11/Xlib.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform::x11 {

inline constexpr std::string_view kLogTarget = "vellumo_lib::platform::imp";

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

class XConnection {
 public:
  // Opens the display named by $DISPLAY; the error is the user's sentence.
  static std::expected<XConnection, std::string> open();

  XConnection(XConnection&& other) noexcept : display_(other.display_) { other.display_ = nullptr; }
  XConnection& operator=(XConnection&& other) noexcept;
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection();

  Display* get() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
  // The atom's name, empty when it has none.
  std::string atom_name(Atom atom) const;

 private:
  explicit XConnection(Display* display) : display_(display) {}
  Display* display_ = nullptr;
};

// Every connection this process opens to the X server, and every server grab it takes,
// goes through these two. While a new connection waits for the server to take it, Xlib
// holds a lock of the whole process, and a server grabbed by another connection takes no
// new one until the grab ends. Under a grab of its own this process still calls into
// Xlib's extensions (XTest, the XInput events it reads), which take that same lock: a
// connection opened on another thread meanwhile would keep the grab, and with it every
// program on the desktop, waiting forever. So the two exclude each other.
//
// XOpenDisplay(`name`, or $DISPLAY when null), once no grab of this process's is held.
Display* open_display(const char* name);
// XGrabServer on `display`, once no other thread of this process is opening a connection.
// Taken again before it ends, it is still one grab: it ends at the first ungrab_server,
// as X counts none. A grab ends on the thread that took it, which opens no connection
// meanwhile.
void grab_server(Display* display);
// XUngrabServer, sent to the server at once.
void ungrab_server(Display* display);

// The first X error of the requests made on `connection` between the trap's
// construction and check(). Traps on one connection do not nest.
struct TrapRecord {
  unsigned long start = 0;
  std::optional<unsigned long> serial;
  int error_code = 0;
};

class XErrorTrap {
 public:
  explicit XErrorTrap(const XConnection& connection) : XErrorTrap(connection.get()) {}
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits until the server has handled every request made so far and returns the
  // first error's name ("BadWindow"), or nullopt when none failed.
  std::optional<std::string> check();
  // The first failed request's serial, when one failed (after check()).
  std::optional<unsigned long> failed_serial() const { return failed_serial_; }

 private:
  Display* display_;
  TrapRecord record_;
  std::optional<unsigned long> failed_serial_;
};

// Logs "<call> failed: <reason>" at warn level (the reason is an X error name or a
// short description). Every X call that fails is reported through this, so its log
// line names the call.
void log_x_failure(std::string_view call, std::string_view reason);

// A window property read whole; `items` counts elements of `format` bits (8, 16 or
// 32; 32-bit items are stored as long by Xlib).
struct WindowProperty {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes;  // the data as Xlib hands it over

  std::span<const long> longs() const;
  std::string_view text() const;
};

// Reads the whole property (up to `max_bytes`); nullopt when the window is gone or
// the property absent.
std::optional<WindowProperty> read_property(Display* display, Window window, Atom property,
                                            long max_bytes = 1 << 20, bool delete_after = false);

}  // namespace vellumo::platform::x11
