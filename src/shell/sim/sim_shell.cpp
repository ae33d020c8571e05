/*
 * Plays a window system in memory: windows, focus, trays, posted closures and exit codes are plain
 * fields that one mutex guards. Traced window calls first use up a matching scripted failure, then
 * look up the window, then write a trace entry and change the state. Calls that can move the focus
 * collect window events and one desktop effect under the lock, then hand both to finish() after
 * releasing it. Handlers are likewise copied out under the lock and called without it, because the
 * mutex is not recursive and a handler may call straight back into the shell. Helpers that touch
 * the state without locking, such as note() and take_failure(), need the caller to hold the lock.
 */
#include "shell/sim/sim_shell.hpp"

#include <cmath>
#include <utility>

namespace vellumo::shell::sim {
namespace {

std::string focus_word(bool focused) { return focused ? "focus-gained" : "focus-lost"; }

// Builds the trace text for an event; finish() and request_close() share it, so a close request
// reads the same way as the focus events.
std::string event_entry(const WindowEvent& e) {
  switch (e.kind) {
    case WindowEventKind::CloseRequested:
      return "event " + e.label + " close-requested";
    case WindowEventKind::Destroyed:
      return "event " + e.label + " destroyed";
    case WindowEventKind::FocusChanged:
      return "event " + e.label + " " + focus_word(e.focused);
  }
  return "event " + e.label;
}

WindowEvent focus_event(const std::string& label, bool focused) {
  return WindowEvent{label, WindowEventKind::FocusChanged, focused, false};
}

// Rounds to the nearest whole pixel, halves away from zero, and clamps negative results to 0
// before the unsigned cast: 100.5 at scale 1.25 is 125.625 and gives 126, while -3 gives 0.
std::uint32_t to_pixels(double logical, double scale) {
  const double v = std::round(logical * scale);
  return v <= 0 ? 0u : static_cast<std::uint32_t>(v);
}

}  // namespace

// The foreground may be null; the shell then keeps its own focus flags and skips the desktop side.
// Both pointers are borrowed, so the clock and the foreground must outlive the shell.
SimShell::SimShell(platform::sim::VirtualClock& clock, platform::sim::SimForeground* foreground)
    : clock_(&clock), foreground_(foreground) {}

// ---- bookkeeping -------------------------------------------------------------

void SimShell::note(std::string entry) { trace_.push_back(std::move(entry)); }

// Failures are searched in the order they were scripted and the first match wins, so an earlier
// "*" entry hides a later one for a specific label. A match uses up one of its turns, which is why
// callers ask just once per operation.
std::optional<std::string> SimShell::take_failure(std::string_view op, std::string_view label) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->op != op || (it->label != "*" && it->label != label)) continue;
    // The text is copied before the entry can be erased, since erasing invalidates the iterator.
    // With times 2, the first match leaves 1 and the second removes the entry; a count that is not
    // positive is never decremented and stays in force.
    std::string error = it->error;
    if (it->times > 0 && --it->times == 0) failures_.erase(it);
    return error;
  }
  return std::nullopt;
}

// The pointer goes into a map node, so it stays good while other windows are added or removed, but
// not once this window is erased.
SimWindow* SimShell::window_locked(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

bool SimShell::owns_native(platform::WindowId id) const {
  for (const auto& [label, w] : windows_) {
    if (w.native == id) return true;
  }
  return false;
}

// Moves the focus to w. The window that had it gets its "lost" event queued ahead of the "gained"
// one, and a window that already has the focus produces no event at all.
void SimShell::focus_locked(SimWindow& w, Events& events, DesktopEffect& effect) {
  if (w.focused) return;
  bool program_had_focus = false;
  for (auto& [label, other] : windows_) {
    if (&other != &w && other.focused) {
      other.focused = false;
      program_had_focus = true;
      events.push_back(focus_event(label, false));
    }
  }
  // The front window is remembered only when the focus enters from outside the program. Moving
  // from one own window to another keeps the earlier value, so hiding the second window still
  // brings back the other program's window.
  if (foreground_ && !program_had_focus) {
    const platform::WindowId front = foreground_->foreground_window();
    // The desktop can still show one of our windows in front after the focus was lost, for
    // instance after user_blur() without a target. Such a window is not recorded, or the shell
    // would later "return" to itself.
    if (front != platform::kNoWindow && !owns_native(front)) before_focus_ = front;
  }
  w.focused = true;
  effect.activate = w.native;
  events.push_back(focus_event(w.config.label, true));
}

// With leaving_program set, the window remembered by focus_locked() is scheduled to come to the
// front again. user_blur() passes false because there the user chooses what comes next. A window
// without the focus is left alone, so hiding it neither raises an event nor disturbs the desktop.
void SimShell::lose_focus_locked(SimWindow& w, Events& events, DesktopEffect& effect, bool leaving_program) {
  if (!w.focused) return;
  w.focused = false;
  events.push_back(focus_event(w.config.label, false));
  if (leaving_program && foreground_ && before_focus_ != platform::kNoWindow) effect.activate = before_focus_;
}

// Desktop effects first (the desktop learns of the new front window), then the
// window events, each with no lock held so that handlers may call back in.
void SimShell::finish(Events events, DesktopEffect effect) {
  if (foreground_) {
    // Removal comes before activation, so a destroyed window is already gone from the desktop when
    // its predecessor is brought forward.
    if (effect.forget != platform::kNoWindow) foreground_->remove_window(effect.forget);
    if (effect.activate != platform::kNoWindow) foreground_->activate(effect.activate);
  }
  // The handler is fetched again for each event, so one that installs a replacement affects the
  // events still waiting. The entry is written just before delivery, which puts anything the
  // handler does after it in the trace.
  for (WindowEvent& e : events) {
    WindowEventHandler handler;
    {
      std::lock_guard lock(mutex_);
      note(event_entry(e));
      handler = event_handler_;
    }
    if (handler) handler(e);
  }
}

// ---- running -----------------------------------------------------------------

std::expected<int, std::string> SimShell::run(std::span<const context::WindowConfig> declarations, Setup setup) {
  for (const auto& d : declarations) {
    // Declarations without `create` are left for a later build_window() call.
    if (!d.create) continue;
    if (auto built = build_window(d, {}); !built) return std::unexpected(built.error());
  }
  if (setup) {
    if (auto done = setup(); !done) return std::unexpected(done.error());
  }
  run_posted();
  std::lock_guard lock(mutex_);
  // The first requested code counts: exit(3) followed by exit(5) returns 3, and no request at all
  // returns 0.
  return exits_.empty() ? 0 : exits_.front();
}

void SimShell::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
}

// Only records the request; nothing is stopped or destroyed. run(), pump_events() and exit_code()
// read the list afterwards.
void SimShell::exit(int code) {
  std::lock_guard lock(mutex_);
  note("exit " + std::to_string(code));
  exits_.push_back(code);
}

// Returns true once an exit has been requested. The list of exits is never emptied, so later pumps
// return true as well, without moving the clock.
bool SimShell::pump_events(std::chrono::milliseconds max_wait) {
  {
    std::lock_guard lock(mutex_);
    note("pump " + std::to_string(max_wait.count()) + "ms");
  }
  run_posted();
  {
    // An exit requested by a closure ends the pump here, before any virtual time passes.
    std::lock_guard lock(mutex_);
    if (!exits_.empty()) return true;
  }
  // Wait for the next thing the test scheduled on the clock, or the time-out.
  clock_->advance_to_next_timer(max_wait);
  // Timers that fired during the advance may have posted closures; running them now lets their
  // effects, an exit included, count for this pump.
  run_posted();
  std::lock_guard lock(mutex_);
  return !exits_.empty();
}

void SimShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

void SimShell::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  event_handler_ = std::move(handler);
}

// ---- windows -----------------------------------------------------------------

bool SimShell::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

// Registers the window and, if it is declared visible and focused, gives it the focus before
// returning. A duplicate label is refused and the existing window stays as it was.
std::expected<void, std::string> SimShell::build_window(const context::WindowConfig& declaration,
                                                        std::vector<InitScript> scripts) {
  Events events;
  DesktopEffect effect;
  platform::WindowId native;
  {
    std::lock_guard lock(mutex_);
    const std::string& label = declaration.label;
    if (auto error = take_failure("build_window", label)) {
      note("build " + label + " failed");
      return std::unexpected(*error);
    }
    if (windows_.contains(label)) {
      note("build " + label + " failed");
      return std::unexpected("a window labelled \"" + label + "\" exists already");
    }
    note("build " + label);
    SimWindow w;
    w.config = declaration;
    w.scripts = std::move(scripts);
    // A new window has scale 1.0, so logical and physical sizes agree. Outer equals inner, meaning
    // there is no frame until a test changes the geometry through find_window().
    w.inner_size = {to_pixels(declaration.width, 1.0), to_pixels(declaration.height, 1.0)};
    w.outer_size = w.inner_size;
    // The id is also kept in a local because the desktop registration below runs after the lock is
    // released, when the map may no longer be read.
    w.native = native = next_native_++;
    auto& stored = windows_.emplace(label, std::move(w)).first->second;
    // `focus` has an effect only together with `visible`; a window built hidden starts without
    // focus and raises no event.
    if (declaration.visible) {
      stored.visible = true;
      if (declaration.focus) focus_locked(stored, events, effect);
    }
  }
  // The desktop has to know the window before finish() runs, since finish() may activate this very
  // id.
  if (foreground_) {
    foreground_->add_window(native, foreground_->current_process_id(), "vellumo");
  }
  finish(std::move(events), effect);
  return {};
}

// The common start of a traced window operation, lock held: a scripted failure or a
// missing window fails it (traced as "<entry> failed"), otherwise it is traced as
// `entry` and the window is returned.
std::expected<SimWindow*, std::string> SimShell::begin_window_op_locked(std::string_view op, std::string_view label,
                                                                        const std::string& entry) {
  // The scripted failure is checked before the lookup, so it is used up even when the window does
  // not exist, and its text is the one returned.
  if (auto error = take_failure(op, label)) {
    note(entry + " failed");
    return std::unexpected(*error);
  }
  SimWindow* w = window_locked(label);
  if (!w) {
    note(entry + " failed");
    return std::unexpected(window_not_found_text(label));
  }
  note(entry);
  return w;
}

// Makes the window visible without focusing it. No event arises, so there is nothing to pass to
// finish().
std::expected<void, std::string> SimShell::show(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto w = begin_window_op_locked("show", label, "show " + std::string(label));
  if (!w) return std::unexpected(w.error());
  (*w)->visible = true;
  return {};
}

std::expected<void, std::string> SimShell::hide(std::string_view label) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    auto w = begin_window_op_locked("hide", label, "hide " + std::string(label));
    if (!w) return std::unexpected(w.error());
    (*w)->visible = false;
    // The window is already marked hidden when the handler hears of the lost focus, so a handler
    // that asks is_visible() gets false.
    lose_focus_locked(**w, events, effect, true);
  }
  finish(std::move(events), effect);
  return {};
}

// Clears the flag only; a window that lost the focus by being minimised needs a separate
// set_focus() to get it back.
std::expected<void, std::string> SimShell::unminimize(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto w = begin_window_op_locked("unminimize", label, "unminimize " + std::string(label));
  if (!w) return std::unexpected(w.error());
  (*w)->minimized = false;
  return {};
}

// Focusing a hidden or minimised window does nothing, as a desktop will not
// activate a window it does not show.
std::expected<void, std::string> SimShell::set_focus(std::string_view label) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    auto w = begin_window_op_locked("set_focus", label, "set_focus " + std::string(label));
    if (!w) return std::unexpected(w.error());
    // A call without effect still succeeds and is traced; finish() then has no events and no
    // window to activate.
    if ((*w)->visible && !(*w)->minimized) focus_locked(**w, events, effect);
  }
  finish(std::move(events), effect);
  return {};
}

std::expected<void, std::string> SimShell::destroy(std::string_view label) { return destroy_impl(label, true); }

// Shared by destroy() and request_close(). With traced false there is no "destroy" entry and
// scripted "destroy" failures are neither applied nor used up, but the focus-lost and destroyed
// events are still delivered and traced.
std::expected<void, std::string> SimShell::destroy_impl(std::string_view label, bool traced) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    // An own copy of the label names the window in the event that outlives it.
    const std::string name(label);
    if (traced) {
      if (auto error = take_failure("destroy", label)) {
        note("destroy " + name + " failed");
        return std::unexpected(*error);
      }
    }
    SimWindow* w = window_locked(label);
    if (!w) {
      if (traced) note("destroy " + name + " failed");
      return std::unexpected(window_not_found_text(label));
    }
    if (traced) note("destroy " + name);
    // Both steps read the window, so they must come before the erase, which leaves w dangling. The
    // handler hears "focus-lost" first and "destroyed" second, and at both moments has_window()
    // already says false.
    lose_focus_locked(*w, events, effect, true);
    effect.forget = w->native;
    windows_.erase(windows_.find(label));
    events.push_back(WindowEvent{name, WindowEventKind::Destroyed, false, false});
  }
  finish(std::move(events), effect);
  return {};
}

namespace {
// Common path of the read operations: a scripted failure wins over a missing window, and the
// getter runs only on a window that exists. The caller holds the lock, and the value is returned
// as a copy.
template <class T, class F>
std::expected<T, std::string> read_window(std::optional<std::string> failure, SimWindow* w, std::string_view label,
                                          F get) {
  if (failure) return std::unexpected(*failure);
  if (!w) return std::unexpected(window_not_found_text(label));
  return get(*w);
}
}  // namespace

std::expected<bool, std::string> SimShell::is_visible(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<bool>(take_failure("is_visible", label), window_locked(label), label,
                           [](const SimWindow& w) { return w.visible; });
}

std::expected<bool, std::string> SimShell::is_focused(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<bool>(take_failure("is_focused", label), window_locked(label), label,
                           [](const SimWindow& w) { return w.focused; });
}

std::expected<PhysicalPosition, std::string> SimShell::outer_position(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<PhysicalPosition>(take_failure("outer_position", label), window_locked(label), label,
                                       [](const SimWindow& w) { return w.position; });
}

std::expected<PhysicalSize, std::string> SimShell::outer_size(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<PhysicalSize>(take_failure("outer_size", label), window_locked(label), label,
                                   [](const SimWindow& w) { return w.outer_size; });
}

std::expected<PhysicalSize, std::string> SimShell::inner_size(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<PhysicalSize>(take_failure("inner_size", label), window_locked(label), label,
                                   [](const SimWindow& w) { return w.inner_size; });
}

std::expected<double, std::string> SimShell::scale_factor(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<double>(take_failure("scale_factor", label), window_locked(label), label,
                             [](const SimWindow& w) { return w.scale_factor; });
}

std::expected<platform::WindowId, std::string> SimShell::native_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return read_window<platform::WindowId>(take_failure("native_window", label), window_locked(label), label,
                                         [](const SimWindow& w) { return w.native; });
}

std::expected<void, std::string> SimShell::set_position(std::string_view label, PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  const std::string entry =
      "set_position " + std::string(label) + " " + std::to_string(position.x) + "," + std::to_string(position.y);
  auto w = begin_window_op_locked("set_position", label, entry);
  if (!w) return std::unexpected(w.error());
  (*w)->position = position;
  return {};
}

std::expected<void, std::string> SimShell::set_size(std::string_view label, LogicalSize size) {
  std::lock_guard lock(mutex_);
  // Trims the six decimals of std::to_string: 12.500000 becomes "12.5", and 100.000000 becomes
  // "100." and then "100". The decimal point stops the trimming, so the zeros of 100 itself
  // survive.
  auto num = [](double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  const std::string entry = "set_size " + std::string(label) + " " + num(size.width) + "x" + num(size.height);
  auto found = begin_window_op_locked("set_size", label, entry);
  if (!found) return std::unexpected(found.error());
  SimWindow* w = *found;
  // The frame is what outer exceeds inner by, and it is kept across the resize. With outer 416x639
  // and inner 400x600 it is 16x39; a logical 300x200 at scale 1.5 then gives inner 450x300 and
  // outer 466x339. Taking the minimum first keeps the unsigned subtraction from wrapping when
  // outer is the smaller one.
  const std::uint32_t frame_w = w->outer_size.width - std::min(w->outer_size.width, w->inner_size.width);
  const std::uint32_t frame_h = w->outer_size.height - std::min(w->outer_size.height, w->inner_size.height);
  w->inner_size = {to_pixels(size.width, w->scale_factor), to_pixels(size.height, w->scale_factor)};
  w->outer_size = {w->inner_size.width + frame_w, w->inner_size.height + frame_h};
  return {};
}

// ---- pointer and monitors ----------------------------------------------------

std::expected<CursorPosition, std::string> SimShell::cursor_position() {
  std::lock_guard lock(mutex_);
  if (auto error = take_failure("cursor_position", "")) return std::unexpected(*error);
  // Until set_cursor() supplies a position, and again after it is given nullopt, reading the
  // pointer is an error.
  if (!cursor_) return std::unexpected(std::string("the cursor position is unavailable"));
  return *cursor_;
}

std::expected<std::optional<Monitor>, std::string> SimShell::monitor_from_point(double x, double y) {
  std::lock_guard lock(mutex_);
  if (auto error = take_failure("monitor_from_point", "")) return std::unexpected(*error);
  for (const Monitor& m : monitors_) {
    const double left = m.position.x;
    const double top = m.position.y;
    // The right and bottom edges are exclusive, so neighbours do not overlap: with a monitor at 0
    // that is 1920 wide, x = 1919.5 belongs to it and x = 1920 to the one starting there. Where
    // monitors do overlap, the one added first is returned.
    if (x >= left && x < left + m.size.width && y >= top && y < top + m.size.height) return m;
  }
  // A point outside the monitors is a success with an empty value, not an error.
  return std::optional<Monitor>{};
}

bool SimShell::primary_button_down() {
  std::lock_guard lock(mutex_);
  return primary_down_;
}

// ---- events to pages ---------------------------------------------------------

std::expected<void, std::string> SimShell::emit(std::string_view event, const json::Value& payload) {
  std::lock_guard lock(mutex_);
  const std::string entry = "emit " + std::string(event);
  if (auto error = take_failure("emit", event)) {
    note(entry + " failed");
    return std::unexpected(*error);
  }
  note(entry);
  emitted_.push_back(Emitted{std::nullopt, std::string(event), payload});
  return {};
}

std::expected<void, std::string> SimShell::emit_to(std::string_view label, std::string_view event,
                                                   const json::Value& payload) {
  std::lock_guard lock(mutex_);
  const std::string entry = "emit_to " + std::string(label) + " " + std::string(event);
  // Failures are matched on the window label here, whereas emit() matches them on the event name.
  if (auto error = take_failure("emit_to", label)) {
    note(entry + " failed");
    return std::unexpected(*error);
  }
  if (!windows_.contains(label)) {
    note(entry + " failed");
    return std::unexpected(window_not_found_text(label));
  }
  note(entry);
  emitted_.push_back(Emitted{std::string(label), std::string(event), payload});
  return {};
}

// ---- tray --------------------------------------------------------------------

std::expected<void, std::string> SimShell::create_tray(TrayConfig config) {
  std::lock_guard lock(mutex_);
  const std::string entry = "create_tray " + config.id;
  if (auto error = take_failure("create_tray", config.id)) {
    note(entry + " failed");
    return std::unexpected(*error);
  }
  if (trays_.contains(config.id)) {
    note(entry + " failed");
    return std::unexpected("a tray icon \"" + config.id + "\" exists already");
  }
  note(entry);
  // The key gets its own copy because the whole config, id included, is moved into the map.
  std::string id = config.id;
  trays_.emplace(std::move(id), std::move(config));
  return {};
}

bool SimShell::has_tray(std::string_view id) {
  std::lock_guard lock(mutex_);
  return trays_.contains(id);
}

bool SimShell::tray_host_present() {
  std::lock_guard lock(mutex_);
  return tray_host_;
}

void SimShell::set_color_scheme(ColorScheme scheme) {
  std::lock_guard lock(mutex_);
  color_scheme_ = scheme;
}

void SimShell::paste_started() {
  // The clock is read before the lock is taken, so the shell's mutex is not held during a call
  // into the clock.
  const auto now = clock_->now();
  std::lock_guard lock(mutex_);
  // The trace size places the paste among the traced operations without adding an entry: a value
  // of 4 means that four entries came before it. clear_trace() restarts that count but leaves
  // existing notes unchanged.
  paste_notes_.push_back({true, now, trace_.size()});
}

void SimShell::paste_finished() {
  const auto now = clock_->now();
  std::lock_guard lock(mutex_);
  paste_notes_.push_back({false, now, trace_.size()});
}

std::vector<SimShell::PasteNote> SimShell::paste_notes() const {
  std::lock_guard lock(mutex_);
  return paste_notes_;
}

void SimShell::clear_paste_notes() {
  std::lock_guard lock(mutex_);
  paste_notes_.clear();
}

ColorScheme SimShell::color_scheme() const {
  std::lock_guard lock(mutex_);
  return color_scheme_;
}

void SimShell::set_tray_host(bool present) {
  std::lock_guard lock(mutex_);
  tray_host_ = present;
}

std::expected<void, std::string> SimShell::set_tray_menu(std::string_view id, Menu menu) {
  std::lock_guard lock(mutex_);
  const std::string entry = "set_tray_menu " + std::string(id);
  if (auto error = take_failure("set_tray_menu", id)) {
    note(entry + " failed");
    return std::unexpected(*error);
  }
  auto it = trays_.find(id);
  if (it == trays_.end()) {
    note(entry + " failed");
    return std::unexpected("there is no tray icon \"" + std::string(id) + "\"");
  }
  note(entry);
  // Replaces the menu alone; the handlers given to create_tray() stay in place.
  it->second.menu = std::move(menu);
  return {};
}

// ---- scripting -----------------------------------------------------------------

void SimShell::fail(std::string op, std::string label, std::string error, int times) {
  std::lock_guard lock(mutex_);
  failures_.push_back(Failure{std::move(op), std::move(label), std::move(error), times});
}

bool SimShell::request_close(std::string_view label) {
  WindowEvent event{std::string(label), WindowEventKind::CloseRequested, false, false};
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return false;
    note(event_entry(event));
    handler = event_handler_;
  }
  // The handler gets this local event itself, and its `prevent_close` is read right after the
  // call, so the decision has to be made before the handler returns.
  if (handler) handler(event);
  if (event.prevent_close) return false;
  return destroy_impl(label, false).has_value();
}

// Acts as the user rather than the program: no operation is traced and no scripted failure
// applies, only the resulting focus events show. An unknown or hidden window is ignored.
void SimShell::user_focus(std::string_view label) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    SimWindow* w = window_locked(label);
    if (!w || !w->visible) return;
    focus_locked(*w, events, effect);
  }
  finish(std::move(events), effect);
}

void SimShell::user_blur(std::string_view label, platform::WindowId to) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    SimWindow* w = window_locked(label);
    if (!w) return;
    lose_focus_locked(*w, events, effect, false);
    // The target is activated even if the window did not have the focus. kNoWindow leaves the
    // desktop's front window as it is. A later focus_locked() will find the target in front and
    // remember it as the window to return to.
    effect.activate = to;
  }
  finish(std::move(events), effect);
}

void SimShell::user_minimize(std::string_view label) {
  Events events;
  DesktopEffect effect;
  {
    std::lock_guard lock(mutex_);
    SimWindow* w = window_locked(label);
    if (!w) return;
    // Minimising leaves `visible` set; it is this flag that makes set_focus() do nothing until
    // unminimize() clears it.
    w->minimized = true;
    lose_focus_locked(*w, events, effect, true);
  }
  finish(std::move(events), effect);
}

// The pointer is used after the lock is released, so changes made through it are not guarded, and
// it must not be kept beyond the window's destruction.
SimWindow* SimShell::find_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return window_locked(label);
}

void SimShell::set_cursor(std::optional<CursorPosition> position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void SimShell::add_monitor(Monitor monitor) {
  std::lock_guard lock(mutex_);
  monitors_.push_back(monitor);
}

void SimShell::set_primary_button(bool down) {
  std::lock_guard lock(mutex_);
  primary_down_ = down;
}

// Returns at once with whatever the handler has done so far. The reply closure shares ownership of
// the call record, so an answer that arrives later still lands in `result`.
std::shared_ptr<SimCall> SimShell::invoke(std::string_view label, std::string_view name, json::Value args) {
  auto call = std::make_shared<SimCall>();
  CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    note("invoke " + std::string(label) + " " + std::string(name));
    handler = command_handler_;
  }
  CommandCall command{std::string(name), std::move(args), std::string(label),
                      Reply([call](CommandResult result) { call->result = std::move(result); })};
  call->handled = handler && handler(command);
  // A command that nobody handled is rejected as not found, which also covers the case of no
  // handler being set. If the handler declined but had already answered, its answer stands.
  if (!call->handled && !command.reply.answered()) {
    command.reply.reject(json::Value(command_not_found_text(name)));
  }
  return call;
}

// The callback is copied and run without the lock, so it may call set_tray_menu() or other shell
// methods. The item id is passed on without checking that the menu contains it.
bool SimShell::tray_menu_click(std::string_view tray_id, std::string_view item_id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(tray_id);
    if (it == trays_.end() || !it->second.on_menu) return false;
    handler = it->second.on_menu;
  }
  handler(std::string(item_id));
  return true;
}

bool SimShell::tray_icon_event(std::string_view tray_id, TrayIconEvent event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(tray_id);
    if (it == trays_.end() || !it->second.on_icon_event) return false;
    handler = it->second.on_icon_event;
  }
  // The id in the event is overwritten, so the handler sees the tray that was addressed whatever
  // the caller filled in.
  event.id = std::string(tray_id);
  handler(event);
  return true;
}

// Takes one closure at a time from the front and releases the lock before running it, so a closure
// can post more. Those join the end of the queue and run in this same call, which ends only when
// the queue is empty.
std::size_t SimShell::run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    ++ran;
  }
}

std::size_t SimShell::posted_pending() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

std::vector<std::string> SimShell::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

void SimShell::clear_trace() {
  std::lock_guard lock(mutex_);
  trace_.clear();
}

std::vector<Emitted> SimShell::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

void SimShell::clear_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
}

// Empty means that no exit was requested, which run() cannot express because it returns 0 in that
// case too.
std::optional<int> SimShell::exit_code() const {
  std::lock_guard lock(mutex_);
  if (exits_.empty()) return std::nullopt;
  return exits_.front();
}

std::vector<std::string> SimShell::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Labels come out in the map's sorted order, not in the order in which the windows were built.
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

std::optional<TrayConfig> SimShell::tray(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vellumo::shell::sim
