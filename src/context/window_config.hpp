#pragma once
// A window declaration: what the window shell needs to build one of the program's
// two windows. Sizes are logical pixels of the content area. The shell builds
// windows from these records; the application context holds the two of them.
#include <string>

namespace vellumo::context {

struct WindowConfig {
  std::string label;
  std::string url;  // page within the embedded assets
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool create = true;  // built when the event loop starts
  bool center = false;
  bool visible = true;  // shown when built
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool drag_drop_enabled = true;
  bool shadow = true;
};

}  // namespace vellumo::context
