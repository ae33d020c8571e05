#pragma once
// The application handle: what native code reaches the program through. It gives the
// managed AppState, the declared identity (the identifier names the data folder), the
// data root (the parent of the data folder: $XDG_DATA_HOME in the program, a temporary
// folder in tests), the clock, and emit, which sends a named event with a JSON payload
// to every page. A failed emit, or one that no page listens to, is ignored.
// The payload travels as compact JSON text, so records whose keys have a fixed order
// ({"version":…,"notes":…}) reach the pages in that order; emit(Value) renders a value.
// run attaches the window shell, the desktop and the application context before the
// shell runs; a test attaches the ones the code under test uses. Asking for one that
// is not attached is a programming error and stops the program. Copies share
// everything (a copy is how a thread gets its own handle); the attached objects
// outlive every thread of the program.
// Header-only, like the rest of the state module that store and every module above use.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/clock.hpp"
#include "state/app_state.hpp"
#include "vellumo/identity.hpp"

namespace vellumo::shell {
class Shell;
}
namespace vellumo::platform {
class Desktop;
}
namespace vellumo::context {
struct AppContext;
}

namespace vellumo::state {

// The identifiers and names the program is built with; tests may change them.
struct Identity {
  std::string identifier = identity::kIdentifier;
  std::string previous_identifier = identity::kPreviousIdentifier;
  std::string oldest_identifier = identity::kOldestIdentifier;
  std::string product_name = identity::kProductName;
  std::string version = identity::kVersion;
  std::string installer_kind = identity::kInstallerKind;
};

// Delivers an event with its payload (compact JSON text) to every page; wired to the
// window shell by the application.
using Emitter = std::function<void(std::string_view event, std::string_view payload_json)>;

class AppHandle {
 public:
  AppHandle(AppState& state, std::filesystem::path data_root, platform::Clock& clock, Identity identity = {},
            Emitter emitter = {})
      : state_(&state),
        data_root_(std::move(data_root)),
        clock_(&clock),
        identity_(std::move(identity)),
        emitter_(std::move(emitter)) {}

  AppState& state() const { return *state_; }
  const Identity& identity() const { return identity_; }
  // The folder that holds the data folder (and the older data folders beside it).
  // Empty when the system could not name one.
  const std::filesystem::path& data_root() const { return data_root_; }
  platform::Clock& clock() const { return *clock_; }

  void set_emitter(Emitter emitter) { emitter_ = std::move(emitter); }

  void attach_shell(shell::Shell& shell) { shell_ = &shell; }
  void attach_desktop(platform::Desktop& desktop) { desktop_ = &desktop; }
  void attach_context(const context::AppContext& context) { context_ = &context; }
  bool has_shell() const { return shell_ != nullptr; }
  bool has_desktop() const { return desktop_ != nullptr; }
  bool has_context() const { return context_ != nullptr; }

  // The window shell (include "shell/shell.hpp" to use it).
  shell::Shell& shell() const { return *required(shell_, "the window shell"); }
  // The desktop (include "platform/desktop.hpp"); its spawner starts the program's threads.
  platform::Desktop& desktop() const { return *required(desktop_, "the desktop"); }
  // The application context (include "context/app_context.hpp"): window declarations,
  // default window icon, updater settings.
  const context::AppContext& context() const { return *required(context_, "the application context"); }

  // Sends the event to every page. Never fails towards the caller.
  void emit(std::string_view event, const json::Value& payload) const {
    emit_json(event, json::write(payload, json::Style::compact));
  }
  void emit_json(std::string_view event, std::string_view payload_json) const {
    if (!emitter_) return;
    try {
      emitter_(event, payload_json);
    } catch (...) {
      // A page that cannot be reached must not stop the operation that raised it.
    }
  }

 private:
  template <class T>
  static T* required(T* p, const char* what) {
    if (!p) {
      std::fprintf(stderr, "%s is not attached to the application handle\n", what);
      std::abort();
    }
    return p;
  }

  AppState* state_;
  std::filesystem::path data_root_;
  platform::Clock* clock_;
  Identity identity_;
  Emitter emitter_;
  shell::Shell* shell_ = nullptr;
  platform::Desktop* desktop_ = nullptr;
  const context::AppContext* context_ = nullptr;
};

}  // namespace vellumo::state
