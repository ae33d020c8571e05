#pragma once
// Other programs' windows: which one is in front, whose it is, what class it has,
// and bringing one to the front.
//
// Threading: every call is safe from any thread. The watch callback runs on the
// main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/window_id.hpp"

namespace vellumo::platform {

// A change of the foreground window as the desktop reports it. `object_id` is 0
// when the event concerns the window itself (desktops that only report whole
// windows always give 0); events about parts of a window carry another id.
struct ForegroundChange {
  WindowId window = kNoWindow;
  std::int32_t object_id = 0;
};

class Foreground {
 public:
  virtual ~Foreground() = default;

  // The window that has the keyboard focus now, or kNoWindow.
  virtual WindowId foreground_window() = 0;
  // The process that owns the window; 0 when it cannot be told.
  virtual ProcessId window_process_id(WindowId window) = 0;
  virtual ProcessId current_process_id() = 0;
  // The window's class name; nullopt when it cannot be read (or is empty).
  virtual std::optional<std::string> window_class(WindowId window) = 0;
  // The window's title as the desktop shows it, possibly ill-formed UTF-8; nullopt
  // when it has none or it cannot be read.
  virtual std::optional<std::string> window_title(WindowId window) = 0;

  // Asks the desktop to bring the window to the front and give it the focus;
  // false when the desktop refused or the window is gone.
  virtual bool set_foreground(WindowId window) = 0;

  // Starts reporting foreground changes for as long as the process lives (there is
  // no way to stop). Changes to windows of this process may be reported too; the
  // caller filters them. False when the desktop cannot report them.
  virtual bool watch_foreground(std::function<void(const ForegroundChange&)> on_change) = 0;
};

}  // namespace vellumo::platform
