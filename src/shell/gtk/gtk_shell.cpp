/*
 * Runs the program's web windows, tray icons, hotkeys and file dialogs on one GTK main thread. A
 * call that needs an answer goes through main_->call, which looks things up there and hands the
 * result back; events for the pages are run or posted without waiting. Messages from a page come
 * in through a window's hooks, go to the command handler with a reply object, and are answered on
 * the main thread again. The maps of windows and tray icons have no lock, because they are touched
 * on that thread alone. make_shell has to start GTK before a GtkShell exists; run() then builds
 * the declared windows, runs the set-up and loops until exit().
 */
#include "shell/gtk/gtk_shell.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/log.hpp"
#include "shell/page_calls.hpp"
#include "shell/gtk/color_scheme.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/grab_focus_filter.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/page_server.hpp"
#include "shell/gtk/summon_grab.hpp"
#include "shell/gtk/tray_indicator.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/gtk/x11_hotkeys.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";

// Lets a unique_ptr own one reference to the loop. GLib counts references, so the loop is given
// back with unref and not deleted.
struct MainLoopUnref {
  void operator()(GMainLoop* loop) const {
    if (loop) g_main_loop_unref(loop);
  }
};

// Rounds halves away from zero and clamps: 2.5 gives 3, -2.5 gives -3, 1e12 gives the largest
// int32 and NaN gives 0. The limits are tested before the cast, since casting a double that does
// not fit is undefined.
std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

// Negative numbers and NaN become 0, where a plain cast to unsigned would be undefined; 0.4 rounds
// to 0 and 0.5 to 1.
std::uint32_t to_u32(double v) { return v <= 0 || std::isnan(v) ? 0u : static_cast<std::uint32_t>(std::lround(v)); }

// The later of two X server times (they wrap around), 0 meaning none.
std::uint32_t later_time(std::uint32_t a, std::uint32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  // The unsigned difference, read as signed, gives the order across the wrap: a = 5 and b =
  // 0xFFFFFFF0 differ by 21, so a is the later though its number is smaller. This holds while the
  // two times are less than 2^31 ms (about 24 days) apart.
  return static_cast<std::int32_t>(a - b) > 0 ? a : b;
}

// The members are built in the order they are declared, and later ones take earlier ones:
// hotkeys_, summon_grab_ and dialogs_ are given main_, and summon_grab_ keeps to hotkeys_. Moving
// a declaration changes that order, whatever the constructor's list says.
class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellOptions options);
  ~GtkShell() override;

  std::expected<int, std::string> run(std::span<const context::WindowConfig> declarations, Setup setup) override;
  void post(std::function<void()> fn) override { main_->post(std::move(fn)); }
  void exit(int code) override;
  bool pump_events(std::chrono::milliseconds max_wait) override;
  void set_command_handler(CommandHandler handler) override { command_handler_ = std::move(handler); }
  void set_window_event_handler(WindowEventHandler handler) override { event_handler_ = std::move(handler); }

  bool has_window(std::string_view label) override;
  std::expected<void, std::string> build_window(const context::WindowConfig& declaration,
                                                std::vector<InitScript> scripts) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<void, std::string> set_focus(std::string_view label) override;
  std::expected<void, std::string> destroy(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) override;
  std::expected<bool, std::string> is_focused(std::string_view label) override;
  std::expected<PhysicalPosition, std::string> outer_position(std::string_view label) override;
  std::expected<PhysicalSize, std::string> outer_size(std::string_view label) override;
  std::expected<PhysicalSize, std::string> inner_size(std::string_view label) override;
  std::expected<double, std::string> scale_factor(std::string_view label) override;
  std::expected<void, std::string> set_position(std::string_view label, PhysicalPosition position) override;
  std::expected<void, std::string> set_size(std::string_view label, LogicalSize size) override;
  std::expected<platform::WindowId, std::string> native_window(std::string_view label) override;

  std::expected<CursorPosition, std::string> cursor_position() override;
  std::expected<std::optional<Monitor>, std::string> monitor_from_point(double x, double y) override;
  bool primary_button_down() override;

  std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) override;
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const json::Value& payload) override;

  std::expected<void, std::string> create_tray(TrayConfig config) override;
  bool has_tray(std::string_view id) override;
  bool tray_host_present() override;
  std::expected<void, std::string> set_tray_menu(std::string_view id, Menu menu) override;
  void set_color_scheme(ColorScheme scheme) override {
    // Posted and not waited for: the caller goes on before the scheme is applied.
    main_->post([scheme] { apply_color_scheme(scheme); });
  }

  void paste_started() override { summon_grab_->paste_started(); }
  void paste_finished() override { summon_grab_->paste_finished(); }

  HotkeyService& hotkeys() override { return *hotkeys_; }
  Dialogs& dialogs() override { return *dialogs_; }

 private:
  // Runs fn(window) on the main thread; a label without a window fails.
  template <class F>
  auto with_window(std::string_view label, F&& fn) -> decltype(fn(std::declval<WebWindow&>())) {
    using Result = decltype(fn(std::declval<WebWindow&>()));
    // The lookup and fn run in one go on the main thread, so the window cannot be destroyed by
    // another task between being found and being used. fn has to return a std::expected with a
    // string error, as a missing label is reported in that same type.
    return main_->call([&]() -> Result {
      auto it = windows_.find(label);
      if (it == windows_.end()) return std::unexpected(window_not_found_text(label));
      return fn(*it->second);
    });
  }

  void deliver(WindowEvent& event);
  void on_window_destroyed(WebWindow& window);
  void on_page_message(WebWindow& window, PageMessage message);
  GdkDevice* pointer() const;
  int screen_scale() const;

  ShellOptions options_;
  // Shared with the hotkeys, the summon grab and the dialogs. Replies to pages hold it weakly, so
  // one given after the shell has gone finds nothing to run on.
  std::shared_ptr<MainThread> main_;
  // Not reset in the destructor's body, so it still filters while the windows are taken down
  // there.
  GrabFocusFilter grab_focus_filter_;
  // Borrowed from GDK, which owns the default display; the shell does not close it.
  GdkDisplay* display_;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  // The windows are built on its web context, which is why the destructor lets it go after them.
  std::unique_ptr<PageServer> server_;
  GObjectPtr<GdkPixbuf> icon_;
  std::unique_ptr<X11Hotkeys> hotkeys_;
  // After hotkeys_, on whose line it holds the keyboard.
  std::unique_ptr<SummonGrab> summon_grab_;
  std::unique_ptr<FileDialogs> dialogs_;
  CommandHandler command_handler_;
  WindowEventHandler event_handler_;
  // std::less<> lets a string_view be looked up without making a std::string of it first.
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<TrayIndicator>, std::less<>> trays_;
  // Held and released on the main thread; a reply has a weak pointer to it and does not keep it
  // alive.
  std::shared_ptr<KeptAnswer> kept_answer_ = std::make_shared<KeptAnswer>();
  // Atomic, with the code below, because exit() may be called on another thread while the main
  // thread reads them.
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  bool ending_ = false;  // the shell is being torn down: no more events to the program
};

// ---- construction ----------------------------------------------------------------

GtkShell::GtkShell(ShellOptions options)
    : options_(std::move(options)),
      main_(std::make_shared<MainThread>()),
      display_(gdk_display_get_default()),
      loop_(g_main_loop_new(nullptr, FALSE)),
      server_(std::make_unique<PageServer>(options_.assets, options_.website_data_dir)),
      icon_(pixbuf_from_rgba(options_.window_icon.width, options_.window_icon.height, options_.window_icon.rgba.data(),
                             options_.window_icon.rgba.size())),
      hotkeys_(std::make_unique<X11Hotkeys>(display_, main_)),
      summon_grab_(std::make_unique<SummonGrab>(display_, *hotkeys_, main_)),
      dialogs_(std::make_unique<FileDialogs>(main_)) {}

// Waiting threads are released first (their calls fail), then the native objects go
// without raising events into a program that is ending.
GtkShell::~GtkShell() {
  // Set before anything is taken down: clearing the windows can still raise events, and deliver()
  // drops them from here on.
  ending_ = true;
  // run() has done this already if its loop ended, but not if it returned early with an error or
  // was never called.
  main_->stop();
  dialogs_.reset();
  trays_.clear();
  // Goes before the windows and the hotkeys, since it was given a window by set_window and a
  // reference to hotkeys_.
  summon_grab_.reset();
  windows_.clear();
  hotkeys_.reset();
  server_.reset();
}

// ---- running -----------------------------------------------------------------------

std::expected<int, std::string> GtkShell::run(std::span<const context::WindowConfig> declarations, Setup setup) {
  if (!main_->is_current()) return std::unexpected(std::string("the window shell runs on the thread that made it"));
  for (const context::WindowConfig& d : declarations) {
    // A declaration without `create` is passed over here; such a window can be made later through
    // build_window.
    if (!d.create) continue;
    if (auto built = build_window(d, {}); !built) return std::unexpected(built.error());
  }
  if (setup) {
    std::expected<void, std::string> done;
    // An exception from the set-up becomes an error result. Windows built before a failure stay
    // until the shell is destroyed.
    try {
      done = setup();
    } catch (...) {
      return std::unexpected(std::string("the set-up failed"));
    }
    if (!done) return std::unexpected(done.error());
  }
  // If the set-up already called exit(), the loop must not be entered: g_main_loop_quit has no
  // effect on a loop that has yet to start, as g_main_loop_run marks it running again.
  if (!exit_requested_.load()) g_main_loop_run(loop_.get());
  // Nothing runs on the main thread from here on, so nothing may wait for it: the
  // callers of open choosers are answered "cancelled", and the queue is closed, so
  // calls from other threads fail at once. The program joins those threads next.
  dialogs_->close_all();
  main_->stop();
  return exit_code_.load();
}

void GtkShell::exit(int code) {
  // The first request decides the code: after exit(2), a later exit(0) quits the loop again but
  // run() still returns 2.
  if (!exit_requested_.exchange(true)) exit_code_.store(code);
  g_main_loop_quit(loop_.get());
  // Also through the queue: a request made just before the loop starts still ends it.
  // A chooser's question runs a loop of its own inside the main loop, which returns
  // only once that one has ended: the question is cancelled here.
  main_->post([loop = loop_.get()] {
    g_main_loop_quit(loop);
    FileDialogs::cancel_questions();
  });
}

// Turns the loop by hand for a caller that is not inside run(). It waits for one round of events,
// up to about max_wait, then handles what else is pending without waiting, and tells whether
// exit() has been called.
bool GtkShell::pump_events(std::chrono::milliseconds max_wait) {
  // Handling what is pending is bounded, so a page that keeps its timers busy cannot
  // hold the caller here.
  constexpr int kMaxDispatches = 200;
  bool fired = false;
  // This timer is what ends the blocking iteration below when nothing else happens. A negative
  // wait counts as 0; cast directly to unsigned it would become a very long one.
  const guint timer = g_timeout_add(
      static_cast<guint>(std::max<std::int64_t>(0, max_wait.count())),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        // The source removes itself once it has fired, so it must not be removed a second time at
        // the end.
        return G_SOURCE_REMOVE;
      },
      &fired);
  // TRUE allows this one iteration to sleep until a source is ready; those in the loop after it
  // pass FALSE and return at once.
  g_main_context_iteration(nullptr, TRUE);
  for (int i = 0; i < kMaxDispatches && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  // The timer holds the address of `fired`, a local. Left in place, it would write to a dead stack
  // frame after this function returns.
  if (!fired) g_source_remove(timer);
  return exit_requested_.load();
}

// ---- windows -------------------------------------------------------------------------

bool GtkShell::has_window(std::string_view label) {
  auto found = main_->call([&]() -> std::expected<bool, std::string> { return windows_.contains(label); });
  // Two questions in one: the call may fail, as it does once the main thread has been stopped, and
  // that counts as "no window".
  return found && *found;
}

std::expected<void, std::string> GtkShell::build_window(const context::WindowConfig& declaration,
                                                        std::vector<InitScript> scripts) {
  return main_->call([&]() -> std::expected<void, std::string> {
    // A label in use is refused and the present window kept. Labels are the keys by which the
    // other methods find a window, so two cannot share one.
    if (windows_.contains(declaration.label)) {
      return std::unexpected("a window labelled \"" + declaration.label + "\" exists already");
    }
    WebWindow::Hooks hooks;
    hooks.on_message = [this](WebWindow& w, PageMessage m) { on_page_message(w, std::move(m)); };
    // When a window gains the focus, summon_grab_ hears of it before the program's own handler
    // does.
    hooks.on_event = [this](WindowEvent& e) {
      if (e.kind == WindowEventKind::FocusChanged && e.focused) {
        if (auto it = windows_.find(e.label); it != windows_.end() && it->second->window())
          summon_grab_->focused(it->second->window());
      }
      deliver(e);
    };
    hooks.on_destroyed = [this](WebWindow& w) { on_window_destroyed(w); };
    // All pages share one web process: both are the program's own pages of one
    // origin, and a second process would cost the memory of a whole web engine. A
    // crash takes every page down, and each window loads its page again (then each in
    // a process of its own).
    WebKitWebView* process_of = nullptr;
    // One view is enough to name the process to share, so the search stops at the first. For the
    // first window there is none, and process_of stays null.
    for (const auto& [label, window] : windows_) {
      if (window && window->view()) {
        process_of = window->view();
        break;
      }
    }
    // Inserted before it is shown: the focus events of the showing find the window.
    auto& slot = windows_[declaration.label];
    // `slot` is a reference into the map and stays good if other labels are added during the
    // build, since std::map does not move its entries.
    auto built = WebWindow::build(declaration, scripts, server_->context(), process_of,
                                  WindowLook{icon_.get(), options_.developer_extras}, std::move(hooks));
    if (!built) {
      // The empty entry is taken out again, so that the label is free for another try and no
      // lookup meets a null window.
      windows_.erase(declaration.label);
      return std::unexpected(built.error());
    }
    if (!slot) slot = std::move(*built);
    // Just the window named in the options is tied to the summon grab. This comes after the build
    // because it needs the finished window and its view.
    if (declaration.label == options_.summoned_window) summon_grab_->set_window(slot->window(), slot->view());
    return {};
  });
}

std::expected<void, std::string> GtkShell::show(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<void, std::string> {
    w.drop_pending_show();
    w.show();
    return {};
  });
}

std::expected<void, std::string> GtkShell::hide(std::string_view label) {
  return with_window(label, [this](WebWindow& w) -> std::expected<void, std::string> {
    // Comes before the hiding, so that a show still pending does not bring the window back
    // afterwards.
    w.drop_pending_show();
    w.hide();
    // Sent now: the unmap would otherwise wait in the connection's buffer until the main
    // loop next goes idle, behind whatever the caller does after it (a paste's use-count
    // save of the whole library kept the popup on screen for 30-40 ms more).
    gdk_display_flush(display_);
    // The next showing starts painted in the page's present background.
    w.take_page_background();
    return {};
  });
}

std::expected<void, std::string> GtkShell::unminimize(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<void, std::string> {
    gtk_window_deiconify(w.window());
    return {};
  });
}

// Presented with the time of the user's latest action (the hotkey press above all),
// which is what makes the window manager hand over the focus. A hidden window is not
// shown by this.
std::expected<void, std::string> GtkShell::set_focus(std::string_view label) {
  return with_window(label, [this](WebWindow& w) -> std::expected<void, std::string> {
    // gtk_window_present also shows a hidden window, so it must not be reached for one. Asking to
    // focus a hidden window does nothing and still counts as a success.
    if (!gtk_widget_get_visible(GTK_WIDGET(w.window()))) return {};
    // With a hotkey press at 9000 and GTK's last user action at 8500, the window is presented with
    // 9000. An older time could make the window manager refuse the focus.
    const std::uint32_t time = later_time(hotkeys_->last_press_time(), gdk_x11_display_get_user_time(display_));
    gtk_window_present_with_time(w.window(), time != 0 ? time : GDK_CURRENT_TIME);
    return {};
  });
}

std::expected<void, std::string> GtkShell::destroy(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<void, std::string> {
    // The map entry is not erased here: the window's on_destroyed hook leads to
    // on_window_destroyed, which takes it out and tells the program.
    w.destroy();  // `w` is gone after this
    return {};
  });
}

std::expected<bool, std::string> GtkShell::is_visible(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<bool, std::string> {
    // This is GTK's own "shown" flag: a window that is minimised or covered by others still counts
    // as visible.
    return gtk_widget_get_visible(GTK_WIDGET(w.window())) != FALSE;
  });
}

std::expected<bool, std::string> GtkShell::is_focused(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<bool, std::string> {
    // GTK's active flag follows the focus events it receives, so the FocusOut that
    // grab_focus_filter_ drops does not clear it.
    return gtk_window_is_active(w.window()) != FALSE;
  });
}

std::expected<PhysicalPosition, std::string> GtkShell::outer_position(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<PhysicalPosition, std::string> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window()));
    // Frame extents include the window manager's title bar and borders. They are asked for only
    // while the window is shown, as a hidden one has no frame on the screen to measure.
    if (gdk_window && gtk_widget_get_visible(GTK_WIDGET(w.window()))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      // GDK counts in scaled units and callers in physical pixels: a frame at x = 100 on a scale
      // of 2 is reported at 200.
      return PhysicalPosition{frame.x * scale, frame.y * scale};
    }
    int x = 0, y = 0;
    gtk_window_get_position(w.window(), &x, &y);
    return PhysicalPosition{x * scale, y * scale};
  });
}

std::expected<PhysicalSize, std::string> GtkShell::outer_size(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<PhysicalSize, std::string> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window()));
    if (gdk_window && gtk_widget_get_visible(GTK_WIDGET(w.window()))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      return PhysicalSize{to_u32(frame.width * scale), to_u32(frame.height * scale)};
    }
    // Without a frame to measure, this falls back to the size inside it, so for a hidden window
    // the outer size equals inner_size().
    int width = 0, height = 0;
    gtk_window_get_size(w.window(), &width, &height);
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

std::expected<PhysicalSize, std::string> GtkShell::inner_size(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<PhysicalSize, std::string> {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    int width = 0, height = 0;
    gtk_window_get_size(w.window(), &width, &height);
    return PhysicalSize{to_u32(width * scale), to_u32(height * scale)};
  });
}

std::expected<double, std::string> GtkShell::scale_factor(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<double, std::string> {
    // GTK 3 knows whole scale factors only, so the result is 1.0, 2.0 and so on, never a fraction
    // such as 1.5.
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window())));
  });
}

std::expected<void, std::string> GtkShell::set_position(std::string_view label, PhysicalPosition position) {
  return with_window(label, [&](WebWindow& w) -> std::expected<void, std::string> {
    // A double, so that the division keeps its fraction for to_i32 to round: physical x = 301 at a
    // scale of 2 gives 150.5 and moves the window to 151, which reads back as 302. Odd physical
    // positions are therefore not kept exactly.
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window()));
    // With the default gravity this places the frame's top-left corner.
    gtk_window_move(w.window(), to_i32(position.x / scale), to_i32(position.y / scale));
    return {};
  });
}

std::expected<void, std::string> GtkShell::set_size(std::string_view label, LogicalSize size) {
  return with_window(label, [&](WebWindow& w) -> std::expected<void, std::string> {
    // The size is logical, the unit GTK itself uses, so no scale is applied. gtk_window_resize
    // needs at least 1 each way: a width of 0.4 rounds to 0 and is raised to 1, and so is NaN.
    const std::int32_t width = std::max(1, to_i32(size.width));
    const std::int32_t height = std::max(1, to_i32(size.height));
    gtk_window_resize(w.window(), width, height);
    return {};
  });
}

std::expected<platform::WindowId, std::string> GtkShell::native_window(std::string_view label) {
  return with_window(label, [](WebWindow& w) -> std::expected<platform::WindowId, std::string> {
    // Realizing creates the X window without showing it, so a window that has never been on screen
    // can have an id as well.
    gtk_widget_realize(GTK_WIDGET(w.window()));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window()));
    if (!gdk_window) return std::unexpected("the window \"" + w.label() + "\" has no X window");
    return static_cast<platform::WindowId>(gdk_x11_window_get_xid(gdk_window));
  });
}

void GtkShell::deliver(WindowEvent& event) {
  // Once the teardown has begun, or before a handler is set, the event is dropped. Otherwise the
  // handler gets the event itself and not a copy, so what it changes there can be read by whoever
  // raised it.
  if (ending_ || !event_handler_) return;
  // Events can be raised from inside GTK's callbacks, and an exception must not unwind through C
  // code. It is logged and goes no further.
  try {
    event_handler_(event);
  } catch (...) {
    platform::log::error(kLogTarget, "the window-event handler threw");
  }
}

void GtkShell::on_window_destroyed(WebWindow& window) {
  auto it = windows_.find(window.label());
  // The label alone is not enough: the entry may be gone already, or belong to another window
  // object with the same label, which must stay.
  if (it == windows_.end() || it->second.get() != &window) return;
  // Moved out first, so that the object lives until the handler has returned while the map no
  // longer has it. The handler can thus build a new window under the same label.
  std::unique_ptr<WebWindow> gone = std::move(it->second);
  windows_.erase(it);
  WindowEvent event{gone->label(), WindowEventKind::Destroyed, false, false};
  deliver(event);
}

// ---- pointer and monitors ----------------------------------------------------------

GdkDevice* GtkShell::pointer() const { return gdk_seat_get_pointer(gdk_display_get_default_seat(display_)); }

// Taken from the root window, because the pointer's position is on the screen as a whole and
// belongs to no window of the program.
int GtkShell::screen_scale() const { return gdk_window_get_scale_factor(gdk_get_default_root_window()); }

std::expected<CursorPosition, std::string> GtkShell::cursor_position() {
  return main_->call([&]() -> std::expected<CursorPosition, std::string> {
    GdkDevice* device = pointer();
    if (!device) return std::unexpected(std::string("there is no pointer"));
    double x = 0, y = 0;
    gdk_device_get_position_double(device, nullptr, &x, &y);
    const double scale = screen_scale();
    return CursorPosition{x * scale, y * scale};
  });
}

// Takes physical pixels, as cursor_position() gives them, and compares them with each monitor's
// area multiplied by that monitor's own scale.
std::expected<std::optional<Monitor>, std::string> GtkShell::monitor_from_point(double x, double y) {
  return main_->call([&]() -> std::expected<std::optional<Monitor>, std::string> {
    const int count = gdk_display_get_n_monitors(display_);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display_, i);
      const int scale = gdk_monitor_get_scale_factor(monitor);
      GdkRectangle area{}, work{};
      gdk_monitor_get_geometry(monitor, &area);
      gdk_monitor_get_workarea(monitor, &work);
      const double left = area.x * scale, top = area.y * scale;
      // Left and top edges belong to a monitor, right and bottom edges to its neighbour: with two
      // monitors 1920 wide side by side, x = 1920 is on the second. Written as a negated test, so
      // that a NaN coordinate matches no monitor.
      if (!(x >= left && x < left + area.width * scale && y >= top && y < top + area.height * scale)) continue;
      Monitor m;
      m.position = {area.x * scale, area.y * scale};
      m.size = {to_u32(area.width * scale), to_u32(area.height * scale)};
      m.work_area_position = {work.x * scale, work.y * scale};
      m.work_area_size = {to_u32(work.width * scale), to_u32(work.height * scale)};
      m.scale_factor = scale;
      return m;
    }
    // A point outside all monitors is an answer without a value, not an error.
    return std::optional<Monitor>{};
  });
}

bool GtkShell::primary_button_down() {
  auto down = main_->call([&]() -> std::expected<bool, std::string> {
    GdkDevice* device = pointer();
    if (!device) return false;
    GdkModifierType mask{};
    // Asks for the button state at this moment and does not rely on events, which the program does
    // not get for presses over other programs' windows.
    gdk_device_get_state(device, gdk_get_default_root_window(), nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
  });
  // A failed call counts as "not pressed", like a missing pointer.
  return down && *down;
}

// ---- pages -----------------------------------------------------------------------------

// Events never wait for the main thread: the library commands emit while they hold
// store_lock, and the main thread may be waiting for that lock in a window-event
// handler. From another thread the script is posted; a window that is gone by then
// simply gets nothing, as an event with no listener is no error.
std::expected<void, std::string> GtkShell::emit(std::string_view event, const json::Value& payload) {
  // The script is written once, on the calling thread, and kept by the task, so `payload` need not
  // outlive this call.
  main_->run_or_post([this, script = dispatch_script(event, payload)] {
    for (auto& [label, window] : windows_) window->run_script(script);
  });
  return {};
}

std::expected<void, std::string> GtkShell::emit_to(std::string_view label, std::string_view event,
                                                   const json::Value& payload) {
  std::string script = dispatch_script(event, payload);
  // On the main thread the window map can be read at once, so an unknown label is an error here.
  // From another thread the same call reports success, as the lookup comes later.
  if (main_->is_current()) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(window_not_found_text(label));
    it->second->run_script(script);
    return {};
  }
  // The label is copied, since the string behind the view may be gone when the task runs.
  main_->post([this, target = std::string(label), script = std::move(script)] {
    auto it = windows_.find(target);
    if (it != windows_.end()) it->second->run_script(script);
  });
  return {};
}

void GtkShell::on_page_message(WebWindow& window, PageMessage message) {
  // A command may answer late, from any thread, even after the shell has been destroyed. The reply
  // therefore holds the main thread weakly and is dropped if that has gone.
  std::weak_ptr<MainThread> weak_main = main_;
  Reply reply(
      [weak_main, page = message.reply](CommandResult result) {
        auto main = weak_main.lock();
        if (!main) return;
        // The envelope is written on the replying thread while the task is being made; just the
        // sending waits for the main thread.
        main->run_or_post([page, text = reply_envelope(result)] { page->send(text); });
      },
      [weak_main, page = message.reply, weak_kept = std::weak_ptr<KeptAnswer>(kept_answer_)](WrittenJson text) {
        auto main = weak_main.lock();
        if (!main) return;
        // The kept value is only ever held and let go on the main thread.
        main->run_or_post([page, text = std::move(text), weak_kept] {
          // If the shell has let go of the kept answer, an empty one stands in for it, so the
          // written text can still be sent.
          auto kept = weak_kept.lock();
          KeptAnswer none;
          page->send_written(text, kept ? *kept : none);
        });
      });

  // These act on the window the message came from. They hold it by reference, so they must not be
  // used after that window is destroyed.
  WindowActions actions{[&window] { window.begin_move_drag(); }, [&window] { window.toggle_maximize(); },
                        [this, &window](std::optional<std::uint32_t> mark) {
                          summon_grab_->mark_reached(window.window(), mark);
                        },
                        [this, &window] { summon_grab_->page_moved(window.window()); },
                        [this, &window] { summon_grab_->keys_go_back(window.window()); },
                        [this, &window](std::string code, bool down) {
                          summon_grab_->handed_back(window.window(), code, down);
                        },
                        [this, &window](std::string_view name) {
                          summon_grab_->command_called(window.window(), name);
                        }};
  // The caller is described by the window's own label and the message's own_page mark, not by
  // anything in the text, and the grants are handed on beside it.
  route_page_message(message.text, PageCaller{window.label(), message.own_page}, options_.grants, command_handler_,
                     actions, reply);
}

// ---- tray ---------------------------------------------------------------------------

std::expected<void, std::string> GtkShell::create_tray(TrayConfig config) {
  return main_->call([&]() -> std::expected<void, std::string> {
    if (trays_.contains(config.id)) return std::unexpected("a tray icon \"" + config.id + "\" exists already");
    // Copied before `config` is moved into the tray icon; afterwards its id could no longer be
    // relied on as the key.
    std::string id = config.id;
    auto tray = TrayIndicator::create(options_.program_name, std::move(config));
    if (!tray) return std::unexpected(tray.error());
    trays_.emplace(std::move(id), std::move(*tray));
    return {};
  });
}

bool GtkShell::has_tray(std::string_view id) {
  auto found = main_->call([&]() -> std::expected<bool, std::string> { return trays_.contains(id); });
  return found && *found;
}

bool GtkShell::tray_host_present() {
  auto present = main_->call([]() -> std::expected<bool, std::string> { return tray_host_on_desktop(); });
  // Unlike has_tray(), a failed call answers true: a host is reported as missing only when the
  // desktop was asked and had none.
  return !present || *present;
}

std::expected<void, std::string> GtkShell::set_tray_menu(std::string_view id, Menu menu) {
  return main_->call([&]() -> std::expected<void, std::string> {
    auto it = trays_.find(id);
    if (it == trays_.end()) return std::unexpected("there is no tray icon \"" + std::string(id) + "\"");
    it->second->set_menu(menu);
    return {};
  });
}

}  // namespace

// Fills in what the application context knows. The summoned window and the developer extras are
// not set here and keep their defaults unless the caller changes them.
ShellOptions shell_options(const context::AppContext& app, const std::filesystem::path& data_dir) {
  ShellOptions options;
  options.assets = app.assets;
  options.grants = app.grants;
  options.website_data_dir = data_dir / "webview";
  options.program_name = app.identity.short_name;
  options.application_name = app.identity.product_name;
  const auto& icon = app.default_window_icon;
  // The pixels are copied, so the options do not depend on the context's icon data.
  options.window_icon = Icon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
  return options;
}

std::expected<std::unique_ptr<Shell>, std::string> make_shell(ShellOptions options) {
  static std::once_flag once;
  static bool ready = false;
  // GTK is started once per process. Later calls reuse `ready`: a failed start is not tried again,
  // and the names given by the first call's options stay.
  std::call_once(once, [&] {
    // The hotkey's release watchers talk to the X server from their own threads.
    XInitThreads();
    // Global hotkeys and window placement need X11 itself, also under XWayland.
    gdk_set_allowed_backends("x11");
    // Both names are set before GTK starts, because it reads the program name while it
    // initialises.
    g_set_prgname(options.program_name.c_str());
    g_set_application_name(options.application_name.c_str());
    // Unlike gtk_init, which ends the program when no display can be opened, this form returns
    // FALSE, so the caller gets an error to show.
    ready = gtk_init_check(nullptr, nullptr) != FALSE;
  });
  if (!ready || !gdk_display_get_default()) {
    return std::unexpected(std::string("no X display: the window shell needs an X11 session (is DISPLAY set?)"));
  }
  return std::unique_ptr<Shell>(new GtkShell(std::move(options)));
}

}  // namespace vellumo::shell::gtk
