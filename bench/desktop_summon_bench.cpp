// The summon latency of the GTK shell: from an XTest press of the hotkey to the popup
// window being mapped and its page having received "popup-shown" (the page reports it
// back through a command). Under a private Xvfb with openbox; 20 summons, the median
// is the figure that counts (target: under 50 ms).
//
// The press is handled as the popup host does it (cursor, position, show, focus,
// emit), against the real window shell, web view and page bridge; the popup's page
// is the probe page of tests/desktop/probe. Run from a Release build folder:
//   ./bench/desktop_summon_bench
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "context/app_context.hpp"
#include "desktop/probe_assets.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/xvfb_session.hpp"

namespace {

using namespace vellumo;
using Clock = std::chrono::steady_clock;

struct Bench {
  shell::Shell* shell = nullptr;
  Display* x = nullptr;  // the "user's" connection: XTest presses and map notifications
  Window popup = 0;
  std::optional<Clock::time_point> page_told;
};
Bench bench;

void press_hotkey(Display* d) {
  const KeyCode keys[] = {XKeysymToKeycode(d, XK_Control_L), XKeysymToKeycode(d, XK_Alt_L), XKeysymToKeycode(d, XK_v)};
  for (KeyCode k : keys) XTestFakeKeyEvent(d, k, True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XFlush(d);
}

// Waits for the popup's next map or unmap notification on the user's connection,
// running the shell meanwhile.
std::optional<Clock::time_point> wait_notify(int type, std::chrono::milliseconds within) {
  const auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    while (XPending(bench.x)) {
      XEvent e;
      XNextEvent(bench.x, &e);
      if (e.type == type && e.xany.window == bench.popup) return Clock::now();
    }
    bench.shell->pump_events(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

void BM_HotkeyToPopupShown(benchmark::State& state) {
  for (auto _ : state) {
    bench.page_told.reset();
    const auto pressed = Clock::now();
    press_hotkey(bench.x);
    auto mapped = wait_notify(MapNotify, std::chrono::seconds(5));
    while (mapped && !bench.page_told && Clock::now() - pressed < std::chrono::seconds(5)) {
      bench.shell->pump_events(std::chrono::milliseconds(1));
    }
    if (!mapped || !bench.page_told) {
      state.SkipWithError("the popup was not summoned");
      break;
    }
    const auto done = std::max(*mapped, *bench.page_told);
    state.SetIterationTime(std::chrono::duration<double>(done - pressed).count());

    // Hidden again, and quiet, before the next summon.
    (void)bench.shell->hide("popup");
    wait_notify(UnmapNotify, std::chrono::seconds(5));
    const auto settle = Clock::now() + std::chrono::milliseconds(150);
    while (Clock::now() < settle) bench.shell->pump_events(std::chrono::milliseconds(5));
  }
}
BENCHMARK(BM_HotkeyToPopupShown)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // No session or accessibility bus for the private display (D-Bus autolaunch would
  // leave daemons behind), and GTK's settings in memory.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  testing::XvfbSession display;
  if (!display.available()) {
    std::fprintf(stderr, "desktop_summon_bench: %s\n", display.why().c_str());
    return 1;
  }
  const std::string folder = "/tmp/vellumo-summon-bench-" + std::to_string(getpid());
  testing::ProbeAssets assets(VELLUMO_DESKTOP_PROBE_DIR);
  shell::gtk::ShellOptions options;
  options.assets = assets.table();
  options.website_data_dir = folder;
  options.developer_extras = false;
  auto made = shell::gtk::make_shell(std::move(options));
  if (!made) {
    std::fprintf(stderr, "desktop_summon_bench: %s\n", made.error().c_str());
    return 1;
  }
  std::unique_ptr<shell::Shell> shell = std::move(*made);
  bench.shell = shell.get();

  bool loaded = false;
  shell->set_command_handler([&](shell::CommandCall& call) {
    if (call.name != "probe_report") return false;
    const json::Value* what = call.args.find("what");
    if (what && what->if_string() && *what->if_string() == "popup-shown") bench.page_told = Clock::now();
    if (what && what->if_string() && *what->if_string() == "loaded") loaded = true;
    call.reply.resolve(json::Value(nullptr));
    return true;
  });
  // The summon, in the popup host's order of shell calls.
  shell->hotkeys().set_handler([&](const shell::Hotkey&, shell::HotkeyState state) {
    if (state != shell::HotkeyState::Pressed) return;
    if (auto cursor = shell->cursor_position()) {
      (void)shell->monitor_from_point(cursor->x, cursor->y);
      (void)shell->outer_size("popup");
      (void)shell->set_position("popup", {static_cast<std::int32_t>(cursor->x), static_cast<std::int32_t>(cursor->y)});
    }
    (void)shell->show("popup");
    (void)shell->set_focus("popup");
    (void)shell->emit("popup-shown", json::Value(nullptr));
  });

  context::WindowConfig popup = *context::find_window_config(context::window_declarations(), "popup");
  popup.url = "probe/popup.html";
  int status = 0;
  auto ran = shell->run(std::span(&popup, 1), [&]() -> std::expected<void, std::string> {
    auto registered = shell->hotkeys().register_hotkey(*shell::parse_hotkey_text("ctrl+alt+v"));
    if (!registered) return std::unexpected(registered.error());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!loaded && Clock::now() < deadline) shell->pump_events(std::chrono::milliseconds(10));
    if (!loaded) return std::unexpected(std::string("the popup page did not load"));
    bench.x = XOpenDisplay(nullptr);
    bench.popup = static_cast<Window>(*shell->native_window("popup"));
    XSelectInput(bench.x, bench.popup, StructureNotifyMask);
    XWarpPointer(bench.x, None, DefaultRootWindow(bench.x), 0, 0, 0, 0, 400, 200);
    XSync(bench.x, False);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(bench.x);
    shell->exit(0);
    return {};
  });
  if (!ran) {
    std::fprintf(stderr, "desktop_summon_bench: %s\n", ran.error().c_str());
    status = 1;
  }
  shell.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
