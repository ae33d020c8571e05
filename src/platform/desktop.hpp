#pragma once
// Everything the program asks of the desktop it runs on, as one handle. Portable
// code holds a Desktop& and never includes a native header; the Linux layer
// (platform/x11) and the simulated desktop (platform/sim) implement it.
//
// Threading, per service (details in each header):
//   clipboard()        one thread at a time (the program holds its clipboard lock)
//   keyboard()         any thread (paste worker)
//   foreground()       any thread; the watch callback runs on the main thread
//   processes()        any thread
//   layouts()          main thread
//   toasts()           any thread; click/dismiss callbacks on a notifier thread
//   shell_open()       main thread
//   autostart()        main thread
//   session_end()      install on the main thread; the handler runs there
//   single_instance()  main thread, before the event loop
//   clock(), spawner() any thread
//   claim_app_id(), data_root()  any thread
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/autostart.hpp"
#include "platform/clipboard.hpp"
#include "platform/clock.hpp"
#include "platform/foreground.hpp"
#include "platform/keyboard.hpp"
#include "platform/layouts.hpp"
#include "platform/processes.hpp"
#include "platform/session_end.hpp"
#include "platform/shell_open.hpp"
#include "platform/single_instance.hpp"
#include "platform/spawner.hpp"
#include "platform/toasts.hpp"
#include "platform/window_id.hpp"

namespace vellumo::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual Clipboard& clipboard() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Foreground& foreground() = 0;
  virtual Processes& processes() = 0;
  virtual Layouts& layouts() = 0;
  virtual Toasts& toasts() = 0;
  virtual ShellOpen& shell_open() = 0;
  virtual Autostart& autostart() = 0;
  virtual SessionEnd& session_end() = 0;
  virtual SingleInstance& single_instance() = 0;
  virtual Clock& clock() = 0;
  virtual Spawner& spawner() = 0;

  // Gives the process its application identity (the identity its toasts are shown
  // for); the error is the system's description, which the caller logs.
  virtual std::expected<void, std::string> claim_app_id(std::string_view id) = 0;
  // The per-user base folder for application data ($XDG_DATA_HOME, by default
  // ~/.local/share); the data folder is this joined with the identifier.
  virtual std::filesystem::path data_root() = 0;
};

}  // namespace vellumo::platform
