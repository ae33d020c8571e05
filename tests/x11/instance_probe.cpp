// A later launch for the single-instance tests: claims the identifier given as its
// first argument with the remaining arguments (joined by line ends) as its message.
// Exit status: 0 handed over, 3 became the first instance, 4 refused (the sentence
// on standard error). With VELLUMO_PROBE_STAY set, a probe that became the first
// instance says "first" and stays, printing each message it receives on a line.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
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
  auto role = instance.claim(argv[1], message, [](std::string received) {
    std::printf("%s\n", received.c_str());
    std::fflush(stdout);
  });
  if (!role) {
    std::fprintf(stderr, "%s\n", role.error().c_str());
    return 4;
  }
  if (*role == vellumo::platform::InstanceRole::HandedOver) return 0;
  if (std::getenv("VELLUMO_PROBE_STAY") == nullptr) return 3;
  std::printf("first\n");
  std::fflush(stdout);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}
