// Whether another process has made itself the first instance: it listens on the
// identifier's socket. The look is a connection that sends nothing and hangs up at
// once; the first process drops such a caller without a word, and neither the lock
// nor a launch made meanwhile is touched.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/x11/socket_single_instance.hpp"

namespace vellumo::platform::x11 {

bool SocketSingleInstance::held_by_another(std::string_view id) {
  const std::string path = (instance_folder(id) / kSocketName).native();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (id.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid() || ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return false;
  // Only a process of this user, and not this process itself (whose socket may not
  // have been let go), counts.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == ::geteuid() && peer.pid != ::getpid();
}

}  // namespace vellumo::platform::x11
