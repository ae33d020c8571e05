#pragma once
// The simulated desktop: every service of Desktop as a deterministic double on one
// virtual clock. The accessors return the simulated types, so a test scripts and
// inspects them through the same handle the code under test uses:
//
//   platform::sim::SimDesktop desk;
//   desk.clipboard().external_copy("user text");
//   desk.foreground().add_window(0x51, 7, "gedit");
//   run_code_under_test(desk);            // takes platform::Desktop&
//   desk.spawner().run_all();             // the workers it started
//   EXPECT_EQ(desk.clock().waits()[0], 80ms);
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
#include "platform/sim/sim_spawner.hpp"
#include "platform/sim/sim_toasts.hpp"
#include "platform/sim/virtual_clock.hpp"

namespace vellumo::platform::sim {

class SimDesktop final : public Desktop {
 public:
  // Desktops that share a registry behave as two processes of one user.
  explicit SimDesktop(std::shared_ptr<SimInstanceRegistry> instances = std::make_shared<SimInstanceRegistry>());
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  SimClipboard& clipboard() override { return clipboard_; }
  SimKeyboard& keyboard() override { return keyboard_; }
  SimForeground& foreground() override { return foreground_; }
  SimProcesses& processes() override { return processes_; }
  SimLayouts& layouts() override { return layouts_; }
  SimToasts& toasts() override { return toasts_; }
  SimShellOpen& shell_open() override { return shell_open_; }
  SimAutostart& autostart() override { return autostart_; }
  SimSessionEnd& session_end() override { return session_end_; }
  SimSingleInstance& single_instance() override { return single_instance_; }
  VirtualClock& clock() override { return clock_; }
  SimSpawner& spawner() override { return spawner_; }

  std::expected<void, std::string> claim_app_id(std::string_view id) override;
  // A fresh temporary folder, made on first use and removed with the desktop,
  // unless set_data_root chose another (which is left alone).
  std::filesystem::path data_root() override;

  // Until reset with nullopt, claim_app_id fails with this description.
  void fail_claim_app_id(std::optional<std::string> error);
  std::vector<std::string> claimed_app_ids() const;
  void set_data_root(std::filesystem::path root);
  // How the focused window answers a paste keystroke (Ctrl+V, Ctrl+Shift+V: the
  // clipboard; Shift+Insert: the primary selection): it fetches the text `delay` after
  // the keys (at once unless set); nullopt: never (a window that ignores them, or one
  // held back past every wait).
  void set_paste_fetch(std::optional<std::chrono::nanoseconds> delay);

 private:
  VirtualClock clock_;
  SimClipboard clipboard_;
  SimForeground foreground_;
  SimKeyboard keyboard_;
  SimProcesses processes_;
  SimLayouts layouts_;
  SimToasts toasts_;
  SimShellOpen shell_open_;
  SimAutostart autostart_;
  SimSessionEnd session_end_;
  SimSingleInstance single_instance_;
  SimSpawner spawner_;

  mutable std::mutex mutex_;
  std::optional<std::string> app_id_error_;
  std::vector<std::string> app_ids_;
  std::filesystem::path data_root_;
  bool own_data_root_ = false;
  std::optional<std::chrono::nanoseconds> paste_fetch_ = std::chrono::nanoseconds::zero();
};

}  // namespace vellumo::platform::sim
