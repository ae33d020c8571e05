// A later launch for the single-instance tests: claims the identifier given as its
// first argument with the remaining arguments (joined by line ends) as its message.
// Exit status: 0 handed over, 3 became the first instance, 4 refused (the sentence
// on standard error).
#include <cstdio>
#include <string>

#include "platform/x11/socket_single_instance.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string message;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) message += '\n';
    message += argv[i];
  }
  vellumo::platform::x11::SocketSingleInstance instance("Vellumo", nullptr);
  auto role = instance.claim(argv[1], message, [](std::string) {});
  if (!role) {
    std::fprintf(stderr, "%s\n", role.error().c_str());
    return 4;
  }
  return *role == vellumo::platform::InstanceRole::HandedOver ? 0 : 3;
}
