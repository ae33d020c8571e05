#pragma once
// Which X client, and which process, a resource such as a window belongs to. The
// server hands each client a range of resource ids: the bits outside the resource-id
// mask (the same for every client of a server) are the client's base and name it.
// The process behind a local client is known to the server through the X-Resource
// extension, where the server has it.
#include <X11/Xlib.h>

#include <optional>

#include "platform/window_id.hpp"

namespace vellumo::platform::x11 {

// The server's resource-id mask, as the connection's set-up told it.
XID resource_id_mask(Display* display);

// The base naming the client that made `resource`.
inline XID client_base(XID resource, XID mask) { return resource & ~mask; }

// The process of the client that made `resource`; nullopt where the server cannot
// tell (no X-Resource extension, a remote client, a resource already gone). One
// round trip; the caller's connection, from the caller's thread.
std::optional<ProcessId> client_process(Display* display, XID resource);

}  // namespace vellumo::platform::x11
