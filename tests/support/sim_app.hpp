#pragma once
// A whole simulated application for the suites above the store: the simulated
// desktop (virtual clock, spawner, clipboard, foreground), the simulated shell tied to
// the desktop's foreground, an AppState and an application handle with the shell and
// the desktop attached, over the desktop's fresh temporary data root. The handle's
// emitter (used by push_notice) goes to the shell, so every event shows up in
// shell.emitted().
//
//   vellumo::testing::SimApp sim;
//   sim.build_popup();                 // the hidden popup, as the start builds it
//   sim.shell.invoke("popup", "hide_popup");
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.hpp"
#include "json/reader.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "shell/sim/sim_shell.hpp"
#include "state/app_handle.hpp"
#include "state/window_labels.hpp"

namespace vellumo::testing {

class SimApp {
 public:
  SimApp() {
    app.attach_shell(shell);
    app.attach_desktop(desk);
  }

  // The popup as the start builds it, from its declaration: hidden.
  bool build_popup() { return shell.build_window(declaration(state::kPopupWindow), {}).has_value(); }

  // The manager as its declaration says (shown and focused), or built hidden.
  bool build_manager(bool visible = true) {
    context::WindowConfig main = declaration(state::kManagerWindow);
    main.visible = visible;
    return shell.build_window(main, {}).has_value();
  }

  // The program's own declaration of the window with this label.
  static const context::WindowConfig& declaration(std::string_view label) {
    return *context::find_window_config(context::window_declarations(), label);
  }

  // The names of the events sent so far, in order ("popup:paste-failed" for one
  // addressed to a window).
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : shell.emitted()) names.push_back(e.target ? *e.target + ":" + e.event : e.event);
    return names;
  }

  platform::sim::SimDesktop desk;
  shell::sim::SimShell shell{desk.clock(), &desk.foreground()};
  state::AppState state;
  state::AppHandle app{state, desk.data_root(), desk.clock(), {},
                     [this](std::string_view event, std::string_view payload) {
                       auto value = json::parse(payload);
                       (void)shell.emit(event, value ? *value : json::Value());
                     }};
};

}  // namespace vellumo::testing
