// The "new build" of the update round trip: started by the updater in place of the
// program, it writes its process id and arguments, one a line, to the file named by
// VELLUMO_NEW_BUILD_MARKER, then becomes the updating vellumo with those arguments;
// with VELLUMO_NEW_BUILD_EXIT set it ends there instead, with that exit code, as a
// build missing a library does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (const char* marker = std::getenv("VELLUMO_NEW_BUILD_MARKER")) {
    if (std::FILE* out = std::fopen(marker, "w")) {
      std::fprintf(out, "%d\n", static_cast<int>(getpid()));
      for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
      std::fclose(out);
    }
  }
  if (const char* code = std::getenv("VELLUMO_NEW_BUILD_EXIT")) return std::atoi(code);
  std::vector<char*> args(argv, argv + argc + 1);
  args[0] = const_cast<char*>(VELLUMO_UPDATING_PATH);
  execv(VELLUMO_UPDATING_PATH, args.data());
  std::perror("new build: execv");
  return 127;
}
