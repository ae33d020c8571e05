#pragma once
// Events of the program's own windows, delivered to one handler on the main thread.
#include <functional>
#include <string>

namespace vellumo::shell {

enum class WindowEventKind {
  CloseRequested,  // the user asked to close; set `prevent_close` to keep the window
  Destroyed,       // the window is gone (after destroy(), or a close not prevented)
  FocusChanged,    // `focused` tells whether it gained or lost the keyboard focus
};

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::FocusChanged;
  bool focused = false;
  // Written by the handler for CloseRequested; ignored for other kinds.
  bool prevent_close = false;
};

using WindowEventHandler = std::function<void(WindowEvent& event)>;

}  // namespace vellumo::shell
