#pragma once
// The page-test host's window shell: the recorded simulated shell, driven by a test
// over standard input and output, one JSON object a line (see README in
// web/tests/e2e). Requests carry an "id" and an "op"; each gets one answer line
// {"id":…,"ok":value} or {"id":…,"error":"…"}. Between requests the host lets the
// program's workers run until each sleeps on the clock or has ended, so every answer
// describes a program at rest. Events the program sends to pages are written as they
// happen ({"event":…,"target":…,"payload":…,"script":…}) unless held; windows that
// appear or go away are announced ({"window":…,"change":"built"|"destroyed"}), and so
// are a window shown or hidden ("shown"|"hidden", as it happens) and focus changes
// ("focused"|"blurred", after the events of the request that made them). The
// pages' own messages come through their doors (page_door.hpp) and run on the same
// loop between requests; each answered one is written as a "doorCall" line and goes
// to its page once a "release_door" request names it.
#include <deque>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "context/shell_grants.hpp"
#include "json/value.hpp"
#include "state/app_handle.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "shell/sim/sim_shell.hpp"
#include "testhost/host_desktop.hpp"
#include "testhost/host_output.hpp"
#include "testhost/page_door.hpp"

namespace vellumo::testhost {

// What the "ready" line tells the test.
struct ReadyInfo {
  std::string origin;  // where the pages are served, "http://127.0.0.1:port"
  std::filesystem::path data_root;
};

namespace detail {
// SimShell waits on a virtual clock only in pump_events, which the host replaces.
struct UnusedVirtualClock {
  platform::sim::VirtualClock unused_clock;
};
}  // namespace detail

class HostShell final : private detail::UnusedVirtualClock, public shell::sim::SimShell {
 public:
  HostShell(HostDesktop& desktop, HostOutput& output, PageDoors& doors, std::span<const context::ShellGrant> grants);
  ~HostShell() override;

  // Before run: the application the requests act on, and what the ready line says.
  void set_app(const state::AppHandle& app, ReadyInfo ready);
  // Another program holds the combination: registering it fails from now on with the
  // sentence the real hotkey service gives for a combination another client grabbed.
  std::expected<void, std::string> take_hotkey(std::string_view text);

  // Builds the windows and runs set-up as the simulated shell does, writes the ready
  // line, then answers requests until one asks to quit, the program exits, or the
  // input ends.
  std::expected<int, std::string> run(std::span<const context::WindowConfig> declarations,
                                      shell::Setup setup) override;
  // Runs what was posted and lets the workers run; time does not move.
  bool pump_events(std::chrono::milliseconds max_wait) override;
  void set_command_handler(shell::CommandHandler handler) override;
  // The program's handler, behind a line for each focus change of a window.
  void set_window_event_handler(shell::WindowEventHandler handler) override;
  // A window's page under WebKit hears its window shown and hidden (visibilitychange)
  // as the call makes it; so the harness hears it, as a line, at once.
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) override;
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const json::Value& payload) override;

 private:
  using Answer = std::expected<std::optional<json::Value>, std::string>;  // nullopt: answered later
  using Op = Answer (HostShell::*)(const json::Value& request, const json::Value& id);
  struct OpRow {
    std::string_view name;
    Op op;
  };
  static std::span<const OpRow> ops();

  void handle_line(const std::string& line);
  bool release_at_once(const std::string& line);
  void write_answer(const json::Value& id, Answer result);
  void settle();
  void report_windows();
  // Writes the focus changes since the last call, in order.
  void report_focus();
  // Runs `change` (a show or hide) and writes the line when the window's visibility
  // changed.
  std::expected<void, std::string> reporting_visibility(
      std::string_view label, const std::function<std::expected<void, std::string>()>& change);
  void publish(std::optional<std::string> target, std::string_view event, const json::Value& payload);
  void run_door_calls();
  // Runs a page's message; `answered` gets the envelope and the milliseconds from
  // `arrived` to it, on whichever thread the program answers.
  void call_from_page(std::string_view label, std::string_view text, bool own_page,
                      std::chrono::steady_clock::time_point arrived,
                      std::function<void(std::string envelope, double host_ms)> answered);
  void answer_request(const json::Value& id, std::string_view label, std::string_view text, bool own_page);

  Answer op_invoke(const json::Value& request, const json::Value& id);
  Answer op_page(const json::Value& request, const json::Value& id);
  Answer op_open_door(const json::Value& request, const json::Value& id);
  Answer op_release_door(const json::Value& request, const json::Value& id);
  Answer op_hotkey(const json::Value& request, const json::Value& id);
  Answer op_take_hotkey(const json::Value& request, const json::Value& id);
  Answer op_advance(const json::Value& request, const json::Value& id);
  Answer op_set_clipboard(const json::Value& request, const json::Value& id);
  Answer op_clipboard(const json::Value& request, const json::Value& id);
  Answer op_window_event(const json::Value& request, const json::Value& id);
  Answer op_hold_events(const json::Value& request, const json::Value& id);
  Answer op_release_events(const json::Value& request, const json::Value& id);
  Answer op_dialog(const json::Value& request, const json::Value& id);
  Answer op_window(const json::Value& request, const json::Value& id);
  Answer op_effects(const json::Value& request, const json::Value& id);
  Answer op_files(const json::Value& request, const json::Value& id);
  Answer op_show_manager(const json::Value& request, const json::Value& id);
  Answer op_tray(const json::Value& request, const json::Value& id);
  Answer op_cursor(const json::Value& request, const json::Value& id);
  Answer op_foreground(const json::Value& request, const json::Value& id);
  Answer op_quit(const json::Value& request, const json::Value& id);

  HostDesktop* desktop_;
  HostOutput* output_;
  PageDoors* doors_;
  std::span<const context::ShellGrant> grants_;
  std::optional<state::AppHandle> app_;
  ReadyInfo ready_;
  std::chrono::steady_clock::time_point started_;
  bool quit_ = false;

  std::mutex mutex_;  // guards what workers touch: the handler, held events, actions
  shell::CommandHandler handler_;
  bool holding_ = false;
  std::deque<json::Value> held_;
  std::vector<json::Value> focus_lines_;
  std::vector<std::string> window_actions_;
  std::set<std::string, std::less<>> known_windows_;
};

}  // namespace vellumo::testhost
