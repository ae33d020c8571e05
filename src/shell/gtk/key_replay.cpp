#include "shell/gtk/key_replay.hpp"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

namespace vellumo::shell::gtk {

bool replay_keys(Display* display, std::span<const CaughtKey> keys) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
  std::vector<std::uint32_t> down;
  for (const CaughtKey& key : keys) {
    if (key.press) {
      if (std::ranges::find(down, key.code) == down.end()) down.push_back(key.code);
    } else {
      auto it = std::ranges::find(down, key.code);
      if (it == down.end()) continue;
      down.erase(it);
    }
    XTestFakeKeyEvent(display, key.code, key.press ? True : False, CurrentTime);
  }
  for (std::uint32_t code : down) XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace vellumo::shell::gtk
