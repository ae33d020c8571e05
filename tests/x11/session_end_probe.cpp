// A process for the session-end test: installs the session-end query with the
// default end, says "READY" on standard output and runs its main loop; the test
// then signals it and looks at how it ended.
#include <glib.h>

#include <cstdio>

#include "platform/x11/signal_session_end.hpp"

int main() {
  vellumo::platform::x11::SignalSessionEnd session_end(nullptr, {});
  if (!session_end.install([] {
        std::puts("ASKED");
        std::fflush(stdout);
        return vellumo::platform::SessionEndAnswer::MayEnd;
      }))
    return 2;
  std::puts("READY");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
