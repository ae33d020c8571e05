#pragma once
// Owners for GLib, GObject and X resources: every native object the shell holds has
// exactly one of these, so no flow code unrefs or frees by hand.
#include <X11/Xlib.h>
#include <cairo.h>
#include <glib-object.h>

#include <memory>
#include <utility>

#include "platform/x11/glib_ptr.hpp"

namespace vellumo::shell::gtk {

// The GLib owners are shared with the desktop layer.
using platform::x11::GCharPtr;
using platform::x11::GErrorPtr;
using platform::x11::GObjectPtr;

// Takes a reference of its own on `p` (for objects borrowed from a signal).
template <class T>
GObjectPtr<T> ref_object(T* p) {
  if (p) g_object_ref(p);
  return GObjectPtr<T>(p);
}

struct GBytesUnref {
  void operator()(GBytes* b) const {
    if (b) g_bytes_unref(b);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct CairoRegionDestroy {
  void operator()(cairo_region_t* r) const {
    if (r) cairo_region_destroy(r);
  }
};
using CairoRegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDestroy>;

struct XCloseDisplayDeleter {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, XCloseDisplayDeleter>;

// A signal connection that ends with its owner.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_ && id_ && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace vellumo::shell::gtk
