/*
 * Bundles one simulated service for each accessor of the desktop interface, owns them by value and
 * hands them out by reference. They are wired together rather than independent: the spawner,
 * keyboard and toasts are built on the one stepped clock, and the keyboard also gets the address
 * of the foreground service. The constructor registers an editor window and activates it, so a
 * focused window exists before the program starts.
 */
#pragma once
// The page-test host's desktop: the simulated services of platform/sim, with time on
// a stepped clock and the program's workers on real threads that the clock follows,
// over a data root the host chose.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/sim/sim_autostart.hpp"
#include "platform/sim/sim_clipboard.hpp"
#include "platform/sim/sim_foreground.hpp"
#include "platform/sim/sim_keyboard.hpp"
#include "platform/sim/sim_layouts.hpp"
#include "platform/sim/sim_processes.hpp"
#include "platform/sim/sim_session_end.hpp"
#include "platform/sim/sim_shell_open.hpp"
#include "platform/sim/sim_single_instance.hpp"
#include "platform/sim/sim_toasts.hpp"
#include "platform/sim/stepped_clock.hpp"

namespace vellumo::testhost {

// Another program's window that has the focus when the host starts: what a paste
// goes into.
inline constexpr platform::WindowId kEditorWindow = 0x3a00007;
inline constexpr platform::ProcessId kEditorProcess = 3100;

class HostDesktop final : public platform::Desktop {
 public:
  explicit HostDesktop(std::filesystem::path data_root) : data_root_(std::move(data_root)) {
    foreground_.add_window(kEditorWindow, kEditorProcess, "editor");
    foreground_.activate(kEditorWindow);
  }
  // Copying is ruled out because members are built from references and pointers to their siblings;
  // a copy's keyboard would still point at the first object's clock and foreground.
  HostDesktop(const HostDesktop&) = delete;
  HostDesktop& operator=(const HostDesktop&) = delete;

  // The return types are narrowed to the simulated classes, so code holding a HostDesktop reaches
  // their test controls without a cast, while the program sees the plain interface.
  platform::sim::SimClipboard& clipboard() override { return clipboard_; }
  platform::sim::SimKeyboard& keyboard() override { return keyboard_; }
  platform::sim::SimForeground& foreground() override { return foreground_; }
  platform::sim::SimProcesses& processes() override { return processes_; }
  platform::sim::SimLayouts& layouts() override { return layouts_; }
  platform::sim::SimToasts& toasts() override { return toasts_; }
  platform::sim::SimShellOpen& shell_open() override { return shell_open_; }
  platform::sim::SimAutostart& autostart() override { return autostart_; }
  platform::sim::SimSessionEnd& session_end() override { return session_end_; }
  platform::sim::SimSingleInstance& single_instance() override { return single_instance_; }
  platform::sim::SteppedClock& clock() override { return clock_; }
  platform::sim::SteppedSpawner& spawner() override { return spawner_; }

  // Claiming an id succeeds whatever the id is.
  std::expected<void, std::string> claim_app_id(std::string_view) override { return {}; }
  std::filesystem::path data_root() override { return data_root_; }

 private:
  std::filesystem::path data_root_;
  // Members are initialised in the order declared, so the clock must stay above the spawner,
  // keyboard and toasts that are constructed from it.
  platform::sim::SteppedClock clock_;
  platform::sim::SteppedSpawner spawner_{clock_};
  platform::sim::SimClipboard clipboard_;
  platform::sim::SimForeground foreground_;
  platform::sim::SimKeyboard keyboard_{clock_, &foreground_};
  platform::sim::SimProcesses processes_;
  platform::sim::SimLayouts layouts_;
  platform::sim::SimToasts toasts_{clock_};
  platform::sim::SimShellOpen shell_open_;
  platform::sim::SimAutostart autostart_;
  platform::sim::SimSessionEnd session_end_;
  // A registry is made for this desktop alone, so two HostDesktop objects in one process do not
  // share one.
  platform::sim::SimSingleInstance single_instance_{std::make_shared<platform::sim::SimInstanceRegistry>()};
};

}  // namespace vellumo::testhost
