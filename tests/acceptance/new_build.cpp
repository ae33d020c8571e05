// The "new build" of the update round trip: started by the updater in place of the
// program, it writes its process id and arguments, one a line, to the file named by
// VELLUMO_NEW_BUILD_MARKER, then becomes the updating vellumo with those arguments;
// with VELLUMO_NEW_BUILD_EXIT set it ends there instead, with that exit code, as a
// build missing a library does. With VELLUMO_NEW_BUILD_CLAIM set as well it first
// takes the program's single-instance identifier as the program does at its start,
// and ends holding it a moment later, as a build that fails in its set-up does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/x11/socket_single_instance.hpp"
#include "vellumo/identity.hpp"

int main(int argc, char** argv) {
  if (const char* marker = std::getenv("VELLUMO_NEW_BUILD_MARKER")) {
    if (std::FILE* out = std::fopen(marker, "w")) {
      std::fprintf(out, "%d\n", static_cast<int>(getpid()));
      for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
      std::fclose(out);
    }
  }
  if (const char* code = std::getenv("VELLUMO_NEW_BUILD_EXIT")) {
    if (std::getenv("VELLUMO_NEW_BUILD_CLAIM")) {
      vellumo::platform::x11::SocketSingleInstance instance("Vellumo", nullptr);
      auto role = instance.claim(vellumo::identity::kIdentifier, "", [](std::string) {});
      if (!role || *role != vellumo::platform::InstanceRole::First) return 126;
      // Long enough for the program to see the identifier taken, however busy the machine.
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return std::atoi(code);
  }
  std::vector<char*> args(argv, argv + argc + 1);
  args[0] = const_cast<char*>(VELLUMO_UPDATING_PATH);
  execv(VELLUMO_UPDATING_PATH, args.data());
  std::perror("new build: execv");
  return 127;
}
