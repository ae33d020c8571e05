// What a terminal runs for the acceptance tests: it reads the terminal the way a line
// editor or a full-screen program does (raw: no echo, no line buffering, Ctrl+V and
// Enter as plain bytes) and writes what each read got, as hex, one line per read, to
// the file named by its argument ("READY" first, once the terminal is raw). The
// terminal's own screen is not read by anyone.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "a");
  if (!out) return 2;
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return 2;
  cfmakeraw(&mode);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return 2;
  std::fputs("READY\n", out);
  std::fflush(out);
  unsigned char buffer[4096];
  while (true) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) std::fprintf(out, "%02x", buffer[i]);
    std::fputs("\n", out);
    std::fflush(out);
  }
}
