#pragma once
// The real desktop on Linux (X11): every platform service behind platform::Desktop.
//
//   auto desktop = platform::x11::make_desktop({});   // $DISPLAY, the product's identity
//   if (!desktop) { /* the sentence in desktop.error() */ }
//   platform::Desktop& d = **desktop;
//
// Callbacks that the interfaces deliver "on the main thread" (foreground changes,
// later launches' messages, the session-end query) are dispatched on a GLib main
// context, by default GLib's global one, which the GTK shell runs on the main
// thread. Toast clicks also arrive there. Tests run that context themselves.
//
// Dropping the desktop hands the clipboard to a clipboard manager when one runs (up
// to ClipboardOwner::kManagerHandOffLimit) and gives up the single-instance claim.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.hpp"
#include "platform/session_end.hpp"

typedef struct _GMainContext GMainContext;

namespace vellumo::platform::x11 {

struct DesktopOptions {
  // Names the autostart entry and the single-instance folder; empty: the product's.
  std::string identifier;
  // Shown by the session for the autostart entry and the notifications; empty: the product's.
  std::string product_name;
  // The program the autostart entry starts; empty: this program (the AppImage file
  // when it runs from one, not its temporary mount).
  std::filesystem::path executable;
  // Where main-thread callbacks run; null: GLib's global default context.
  GMainContext* main_context = nullptr;
  // Called after a SIGTERM or SIGHUP was answered by the session-end handler. Empty:
  // the signal's default action ends the process. The program may pass its own
  // orderly exit (Shell::exit) instead.
  std::function<void(int signal, SessionEndAnswer answer)> after_session_end;
};

// Connects to the X display ($DISPLAY) and sets the services up; the error is the
// user's sentence (no X display, an X server without XFIXES).
std::expected<std::unique_ptr<Desktop>, std::string> make_desktop(DesktopOptions options);

}  // namespace vellumo::platform::x11
