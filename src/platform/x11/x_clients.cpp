/*
 * Looks up who is behind an X resource id: the mask comes from the set-up data the connection
 * already holds, while the process needs an X-Resource query, built in only with VELLUMO_HAVE_XRES
 * and answering nullopt otherwise.
 */
#include "platform/x11/x_clients.hpp"

#include <X11/Xlib-xcb.h>

#include "platform/x11/x_connection.hpp"

#ifdef VELLUMO_HAVE_XRES
#include <X11/extensions/XRes.h>
#endif

namespace vellumo::platform::x11 {

XID resource_id_mask(Display* display) {
  const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display));
  // With a mask of 0, client_base returns the whole id, so no two resources share a base.
  return setup ? static_cast<XID>(setup->resource_id_mask) : 0;
}

std::optional<ProcessId> client_process(Display* display, XID resource) {
#ifdef VELLUMO_HAVE_XRES
  int event_base, error_base;
  // Xlib keeps the answer per connection: one round trip for the first call only.
  if (!XResQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XErrorTrap quiet(display);
  XResClientIdSpec spec{resource, XRES_CLIENT_ID_PID_MASK};
  // The destructor frees the answer on both returns below, after the pid has been copied out.
  struct ClientIds {
    long count = 0;
    XResClientIdValue* values = nullptr;
    ~ClientIds() { XResClientIdsDestroy(count, values); }
  } ids;
  if (XResQueryClientIds(display, 1, &spec, &ids.count, &ids.values) != Success) return std::nullopt;
  for (long i = 0; i < ids.count; ++i) {
    if (const pid_t found = XResGetClientPid(&ids.values[i]); found > 0) return static_cast<ProcessId>(found);
  }
#else
  (void)display, (void)resource;
#endif
  return std::nullopt;
}

}  // namespace vellumo::platform::x11
