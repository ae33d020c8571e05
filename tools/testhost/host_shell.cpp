/*
 * Runs the program on the simulated desktop, steered by JSON lines on standard input and by page
 * messages that arrive through the doors. A reader thread queues the input lines and releases door
 * answers itself; the main loop runs the remaining requests and the door calls. After each of
 * these the loop settles posted work and workers, then reports focus changes, then windows built
 * or destroyed. A plain request is answered after those reports, while a page call's envelope goes
 * out whenever the program replies. The mutex covers the command handler, held events, focus lines
 * and recorded window actions.
 */
#include "testhost/host_shell.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/wake_fd.hpp"
#include "app/manager_host.hpp"
#include "app/panic_hook.hpp"
#include "shell/hotkey.hpp"
#include "shell/page_calls.hpp"
#include "store/data_dir.hpp"
#include "store/notices.hpp"
#include "text/utf.hpp"

namespace vellumo::testhost {
namespace {

using namespace std::chrono;

// Null stands both for a missing key and for a value that is not a text. The pointer refers to the
// request's own value, so it must not outlive the request.
const std::string* text_field(const json::Value& request, std::string_view key) {
  const json::Value* v = request.find(key);
  return v ? v->if_string() : nullptr;
}

std::expected<std::string, std::string> required_text(const json::Value& request, std::string_view key) {
  if (const std::string* s = text_field(request, key)) return *s;
  return std::unexpected("the request needs \"" + std::string(key) + "\" as a text");
}

// A missing key and a value of another type both give nullopt; the caller decides whether that is
// an error, as in op_advance, or means a default, as in op_foreground.
std::optional<double> number_field(const json::Value& request, std::string_view key) {
  const json::Value* v = request.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_double();
}

// Keys without a name here come out in hexadecimal, so 0x70 gives "0x70". The longest 16-bit
// result, "0xFFFF", takes seven bytes with its ending zero and fits the buffer.
std::string key_name(std::uint16_t vk) {
  switch (vk) {
    case platform::vk::kEnter:
      return "Enter";
    case platform::vk::kShift:
      return "Shift";
    case platform::vk::kControl:
      return "Control";
    case platform::vk::kAlt:
      return "Alt";
    case platform::vk::kV:
      return "V";
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(vk));
  return hex;
}

json::Value window_record(const shell::sim::SimWindow& w) {
  json::Array scripts;
  for (const auto& s : w.scripts) scripts.emplace_back(s.source);
  json::Object o;
  o.insert_or_assign("label", w.config.label);
  o.insert_or_assign("url", w.config.url);
  o.insert_or_assign("visible", w.visible);
  o.insert_or_assign("focused", w.focused);
  o.insert_or_assign("minimized", w.minimized);
  o.insert_or_assign("x", w.position.x);
  o.insert_or_assign("y", w.position.y);
  o.insert_or_assign("width", w.inner_size.width);
  o.insert_or_assign("height", w.inner_size.height);
  o.insert_or_assign("scripts", std::move(scripts));
  return o;
}

// Standard input as lines, read in large blocks (a page's save of a large library can
// be one line of megabytes) from a descriptor its reader polls.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next whole line without its newline; at the end of the input, what is left.
  std::optional<std::string> next() {
    // The search resumes where the last one stopped. With "a\nb\nc" buffered, two calls give "a"
    // and "b"; the third finds nothing and sets scanned_ to 1, so once more input comes the "c" is
    // not searched again.
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end == std::string::npos) {
      scanned_ = buffer_.size();  // a long line is searched once, not again per block
      // An unfinished line is held back while more input may come. After the end it is handed out
      // as the last line, and the exchange empties the buffer so that ended() turns true.
      if (!ended_ || buffer_.empty()) return std::nullopt;
      scanned_ = 0;
      return std::exchange(buffer_, {});
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    scanned_ = 0;
    return line;
  }

  // Reads what is there (call when the descriptor is readable).
  void fill() {
    constexpr std::size_t kBlock = 1 << 20;
    const std::size_t held = buffer_.size();
    // The buffer grows by a whole block for read() to fill, then shrinks to what arrived. A failed
    // read gives -1, which counts as 0 bytes, so the text held before is kept.
    buffer_.resize(held + kBlock);
    const ssize_t n = ::read(fd_, buffer_.data() + held, kBlock);
    buffer_.resize(held + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    // An interrupted or empty-handed read is tried again after the next poll. Other errors count
    // as the end of the input; otherwise the reader would poll and fail in a circle.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) ended_ = true;
  }

  // Input that was read but not yet handed out still counts as not ended.
  bool ended() const { return ended_ && buffer_.empty(); }

 private:
  int fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool ended_ = false;
};

// Standard input's lines, read on a thread of its own. A line `at_once` takes is done
// there and then; the others wait, in order, for the main loop, which polls `wake_fd()`.
class InputThread {
 public:
  // `at_once` runs on the reader's thread, at the same time as the main loop, so what it touches
  // must allow for that. A true result means the line is finished and is not queued.
  InputThread(int fd, std::function<bool(const std::string&)> at_once)
      : at_once_(std::move(at_once)),
        thread_([this, fd] { read_lines(fd); }) {}

  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;

  ~InputThread() {
    // The signal wakes the reader out of its endless poll; without it the join would wait until
    // standard input had something to say.
    stop_.signal();
    thread_.join();
  }

  int wake_fd() const { return wake_.get(); }

  // The next waiting line, if any.
  std::optional<std::string> next() {
    // Drain first, look second: a line queued after the drain signals again, so its wake-up is not
    // lost. One drain may swallow the signals of several lines, which is why the caller must keep
    // calling until it gets nullopt.
    wake_.drain();
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  // The input has ended and every line was taken.
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_ && lines_.empty();
  }

 private:
  void read_lines(int fd) {
    LineReader input(fd);
    while (true) {
      // Hands out all complete lines before polling, because poll knows nothing of bytes already
      // taken into the buffer. A block holding three lines would otherwise leave two of them
      // waiting for fresh input.
      while (auto line = input.next()) {
        // The mutex is not held during this call, so a door release does not hold up the main
        // loop's access to the queue.
        if (line->empty() || at_once_(*line)) continue;
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(*line));
        wake_.signal();
      }
      if (input.ended()) break;
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        host_log("poll on standard input failed");
        break;
      }
      // Stop outranks pending input. It leaves without setting ended_, since the object is being
      // destroyed and nobody will ask.
      if (fds[1].revents) return;
      // Tests for any event rather than POLLIN alone: a closed pipe may report just a hang-up, and
      // the read that follows then returns 0 and marks the end.
      if (fds[0].revents) input.fill();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    // The end wakes the main loop as well; with no line to announce, it would otherwise sleep in
    // its poll.
    wake_.signal();
  }

  platform::WakeFd wake_;
  platform::WakeFd stop_;
  std::function<bool(const std::string&)> at_once_;
  std::mutex mutex_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// The command a bridge message names: the bridge writes {"cmd":"name",... first.
std::string command_of(std::string_view text) {
  // Reads the name by its fixed position instead of parsing, as a message can be megabytes long:
  // {"cmd":"save","args":{}} gives "save". A text that starts in another way gives an empty name.
  constexpr std::string_view kStart = "{\"cmd\":\"";
  if (!text.starts_with(kStart)) return {};
  text.remove_prefix(kStart.size());
  return std::string(text.substr(0, text.find('"')));
}

// Texts up to this size are copied into a door call's record; larger ones (a whole
// library) only by their size, so that recording stays off the call's path.
constexpr std::size_t kRecordedText = 64 * 1024;

// The limit itself is still copied: 65536 bytes are recorded, 65537 become null. The byte count
// stored beside it tells a left-out text from a missing one.
json::Value recorded(const std::string& text) {
  return text.size() <= kRecordedText ? json::Value(text) : json::Value(nullptr);
}

json::Value paths_array(const std::vector<std::filesystem::path>& paths) {
  json::Array a;
  for (const auto& p : paths) a.emplace_back(p.string());
  return a;
}

}  // namespace

// The line is put together first and written in one call, so that messages from the reader's
// thread and the main loop do not mix within a line.
void host_log(const std::string& text) {
  std::string line = "testhost: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The base class gets the desktop's own foreground service, the same object that op_foreground
// changes, so both agree on which window is in front. started_ is the zero point for the clock
// readings reported by op_advance and op_effects.
HostShell::HostShell(HostDesktop& desktop, HostOutput& output, PageDoors& doors,
                     std::span<const context::ShellGrant> grants)
    : SimShell(unused_clock, &desktop.foreground()),
      desktop_(&desktop),
      output_(&output),
      doors_(&doors),
      grants_(grants),
      started_(desktop.clock().now()) {
  // One 1920x1080 screen with a 32-pixel panel at the top, the pointer in its middle.
  shell::Monitor screen;
  screen.size = {1920, 1080};
  // The panel's 32 pixels come off the top, so the work area starts at y 32 and is 1080 - 32 =
  // 1048 high.
  screen.work_area_position = {0, 32};
  screen.work_area_size = {1920, 1048};
  add_monitor(screen);
  set_cursor(shell::CursorPosition{960, 540});
}

// A page's call still waiting ends now: its HTTP thread must not wait for a loop
// that is gone.
HostShell::~HostShell() { doors_->close(); }

// Must come before run(), which refuses to start without an application. What `ready` holds is
// printed in the line that announces the host is up.
void HostShell::set_app(const state::AppHandle& app, ReadyInfo ready) {
  app_ = app;
  ready_ = std::move(ready);
}

// The handler is kept twice: the base class gets its own, and the copy here serves call_from_page,
// which routes page messages itself.
void HostShell::set_command_handler(shell::CommandHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = handler;
  }
  SimShell::set_command_handler(std::move(handler));
}

// A page under WebKit hears its window take and lose the focus; a page in the test
// browser does not, so each change goes out as a line and the harness tells the page.
// In the real window a focus change comes back from the window system after the call
// that made it, so the page hears the events sent in the same go first ("popup-shown",
// then the focus): the lines wait until the request or page call that made the
// change has settled, and go out in order after its events.
void HostShell::set_window_event_handler(shell::WindowEventHandler handler) {
  // Wraps the program's handler instead of replacing it: focus changes are noted on the way, and
  // the program still gets each event afterwards.
  SimShell::set_window_event_handler([this, handler = std::move(handler)](shell::WindowEvent& event) {
    if (event.kind == shell::WindowEventKind::FocusChanged) {
      std::lock_guard lock(mutex_);
      focus_lines_.push_back(json::Object::from_members(
          {{"window", json::Value(event.label)}, {"change", json::Value(event.focused ? "focused" : "blurred")}}));
    }
    // The lock ended with the block above. The handler may emit events, and publish() takes the
    // same mutex, so calling it under the lock would deadlock.
    if (handler) handler(event);
  });
}

std::expected<void, std::string> HostShell::show(std::string_view label) {
  return reporting_visibility(label, [&] { return SimShell::show(label); });
}

std::expected<void, std::string> HostShell::hide(std::string_view label) {
  return reporting_visibility(label, [&] { return SimShell::hide(label); });
}

// Compares visibility before and after the change, so showing a window already shown prints
// nothing. Unlike focus changes, the line goes out at once, in between the events of the same
// call. The result of `change` is returned whether or not a line was printed.
std::expected<void, std::string> HostShell::reporting_visibility(
    std::string_view label, const std::function<std::expected<void, std::string>()>& change) {
  const shell::sim::SimWindow* w = find_window(label);
  const bool was_visible = w && w->visible;
  auto changed = change();
  // Looked up again, because the pointer from before the change need not hold after it. A window
  // that did not exist before counts as having been hidden.
  w = find_window(label);
  if (w && w->visible != was_visible) {
    output_->line(json::Object::from_members(
        {{"window", json::Value(std::string(label))}, {"change", json::Value(w->visible ? "shown" : "hidden")}}));
  }
  return changed;
}

void HostShell::report_focus() {
  std::vector<json::Value> lines;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the list under the lock and the writing happens outside it, so a focus
    // change noted meanwhile waits for the next report instead of being lost or printed twice.
    lines.swap(focus_lines_);
  }
  for (auto& line : lines) output_->line(line);
}

// ---- events --------------------------------------------------------------------------

void HostShell::publish(std::optional<std::string> target, std::string_view event, const json::Value& payload) {
  json::Object line;
  line.insert_or_assign("event", std::string(event));
  // A null target marks an event sent to all windows; otherwise it is the label of the one window
  // addressed.
  line.insert_or_assign("target", target ? json::Value(*target) : json::Value(nullptr));
  line.insert_or_assign("payload", payload);
  line.insert_or_assign("script", shell::dispatch_script(event, payload));
  // Held until the line is written. op_release_events writes the held lines under the same mutex,
  // so a new event from another thread cannot overtake older ones. Lines are thus written with
  // this mutex taken first and the output's second; the reverse order elsewhere could deadlock.
  std::lock_guard lock(mutex_);
  if (holding_) {
    held_.emplace_back(std::move(line));
    return;
  }
  output_->line(json::Value(std::move(line)));
}

std::expected<void, std::string> HostShell::emit(std::string_view event, const json::Value& payload) {
  auto sent = SimShell::emit(event, payload);
  // Published after the base class has accepted the event, so a refused one leaves no line.
  if (sent) publish(std::nullopt, event, payload);
  return sent;
}

std::expected<void, std::string> HostShell::emit_to(std::string_view label, std::string_view event,
                                                    const json::Value& payload) {
  auto sent = SimShell::emit_to(label, event, payload);
  if (sent) publish(std::string(label), event, payload);
  return sent;
}

// ---- the loop --------------------------------------------------------------------------

std::expected<int, std::string> HostShell::run(std::span<const context::WindowConfig> declarations,
                                               shell::Setup setup) {
  if (!app_) return std::unexpected(std::string("the host has no application"));
  auto started = SimShell::run(declarations, std::move(setup));
  if (!started) return started;
  // Start-up is settled and reported before the "ready" line, so a test that waits for that line
  // has already been sent the first windows and events, and the program is at rest.
  settle();
  report_focus();
  report_windows();
  json::Object ready;
  ready.insert_or_assign("origin", ready_.origin);
  ready.insert_or_assign("dataRoot", ready_.data_root.string());
  ready.insert_or_assign("dataDir", store::data_dir(*app_).string());
  output_->line(json::Object::from_members({{"ready", json::Value(std::move(ready))}}));

  // A door call's answer is let go on the input's thread: the main loop may still be
  // clearing up after the call (a library save frees megabytes), and the page need
  // not wait for that.
  InputThread input(STDIN_FILENO, [this](const std::string& line) { return release_at_once(line); });
  // One input line is handled per turn, so a quit or an exit code stops the loop before the next
  // line is run. Door calls get their turn when no input line is waiting.
  while (!quit_ && !exit_code()) {
    if (auto line = input.next()) {
      handle_line(*line);
      continue;
    }
    // A line queued after next() found nothing keeps ended() false, and its signal makes the poll
    // below return at once, so the last lines before the end are not dropped.
    if (input.ended()) break;
    pollfd fds[2] = {{input.wake_fd(), POLLIN, 0}, {doors_->wake_fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      host_log("poll failed in the host's loop");
      break;
    }
    // The input's descriptor needs no branch of its own: waking is enough, as the next turn calls
    // input.next().
    if (fds[1].revents & POLLIN) run_door_calls();
  }
  // Ending by "quit" or by the end of the input gives 0, unless the program has set an exit code.
  return exit_code().value_or(0);
}

// A "release_door" request, done on the input's thread: it touches only the doors.
bool HostShell::release_at_once(const std::string& line) {
  constexpr std::string_view kOp = R"("op":"release_door")";
  // A cheap test, so that lines of megabytes are neither searched nor parsed on this thread. It
  // asks for the exact spelling; with a space after the colon the line goes to the main loop,
  // where the table of ops has the same request.
  if (line.size() > 256 || line.find(kOp) == std::string::npos) return false;
  auto request = json::parse(line);
  if (!request || !request->is_object()) return false;
  // The text found above may sit deeper in the request, for instance inside another op's
  // arguments, so the parsed top-level "op" decides.
  const std::string* name = text_field(*request, "op");
  if (!name || *name != "release_door") return false;
  json::Value id;
  if (const json::Value* given = request->find("id")) id = *given;
  write_answer(id, op_release_door(*request, id));
  return true;
}

void HostShell::write_answer(const json::Value& id, Answer result) {
  // An Answer has three forms: an error, a value, and a success without a value. The last prints
  // nothing here, because call_from_page will write the line for this id when the program replies.
  if (result && !*result) return;  // answered later
  json::Object out;
  out.insert_or_assign("id", id);
  if (result) {
    out.insert_or_assign("ok", std::move(**result));
  } else {
    out.insert_or_assign("error", result.error());
  }
  output_->line(json::Value(std::move(out)));
}

// The waiting time goes unused, as settle() goes on until no work is left instead of for a given
// time. True tells the caller that the program has set an exit code.
bool HostShell::pump_events(std::chrono::milliseconds) {
  settle();
  return exit_code().has_value();
}

// Runs what the workers and the program posted until nothing is left and every worker
// sleeps on the clock or has ended.
void HostShell::settle() {
  // Each round runs the posted work and then lets the workers come to rest, which may post more. A
  // task that starts a worker runs in round one, the result that worker posts runs in round two,
  // and round three finds nothing and returns. The limit turns endless posting into a log line
  // instead of a hang.
  for (int round = 0; round < 1000; ++round) {
    const std::size_t ran = run_posted();
    if (!desktop_->clock().settle()) {
      host_log("a worker thread neither ended nor waited on the clock within 10 s");
      return;
    }
    // Both tests are needed: work that ran may have started a worker or posted more, and a worker
    // may have posted while the clock settled.
    if (ran == 0 && posted_pending() == 0) return;
  }
  host_log("the program kept posting work for 1000 rounds");
}

// Compares the labels with those of the last report. Destroyed windows come first, then built
// ones, both in label order. It sees just the two end states, so a window that came and went
// between two reports has no line.
void HostShell::report_windows() {
  std::vector<std::string> now = labels();
  std::set<std::string, std::less<>> current(now.begin(), now.end());
  for (const auto& label : known_windows_) {
    if (!current.contains(label)) {
      output_->line(json::Object::from_members({{"window", json::Value(label)}, {"change", json::Value("destroyed")}}));
    }
  }
  for (const auto& label : current) {
    if (!known_windows_.contains(label)) {
      output_->line(json::Object::from_members({{"window", json::Value(label)}, {"change", json::Value("built")}}));
    }
  }
  known_windows_ = std::move(current);
}

void HostShell::handle_line(const std::string& line) {
  auto request = json::parse(line);
  // Until the request has been read there is no id to give back, so an error in parsing is
  // answered with this default value.
  json::Value id;
  auto answer = [&](Answer result) { write_answer(id, std::move(result)); };
  if (!request || !request->is_object()) {
    answer(std::unexpected("a request must be a JSON object: " + (request ? std::string("found another value")
                                                                          : request.error())));
    return;
  }
  if (const json::Value* given = request->find("id")) id = *given;
  const std::string* name = text_field(*request, "op");
  const auto rows = ops();
  // A request without an "op" matches no row and is answered as unknown, like a wrong name.
  auto row = std::find_if(rows.begin(), rows.end(), [&](const OpRow& r) { return name && r.name == *name; });
  if (row == rows.end()) {
    answer(std::unexpected("unknown op " + (name ? "\"" + *name + "\"" : std::string("(none given)"))));
    return;
  }
  // An op that throws is logged at the edge and answered, so the test never waits for it.
  Answer result = std::unexpected("op " + *name + " failed; see the host's log");
  app::at_main_thread_edge([&] { result = (this->*(row->op))(*request, id); });
  // Settled and reported before the answer is written, so that when the test reads the answer, the
  // events and window changes the op caused are already on the output ahead of it.
  settle();
  report_focus();
  report_windows();
  answer(std::move(result));
}

// Each page message that came through a door, as a request: run, then settled. Its
// answer is recorded on standard output and held until the test releases it.
void HostShell::run_door_calls() {
  for (DoorCall& call : doors_->take()) {
    HostOutput* output = output_;
    PageDoors* doors = doors_;
    json::Object record;
    record.insert_or_assign("door", call.door);
    record.insert_or_assign("seq", call.seq);
    record.insert_or_assign("window", call.window);
    record.insert_or_assign("command", command_of(call.text));
    record.insert_or_assign("message", recorded(call.text));
    record.insert_or_assign("bytes", call.text.size());
    // The program may reply long after this turn of the loop, so the callback owns its record and
    // sequence number. The call's text and window were already copied into that record.
    auto answered = [output, doors, seq = call.seq, record = std::move(record)](std::string envelope,
                                                                               double host_ms) mutable {
      // The envelope is recorded and measured before it is moved to the doors; afterwards its
      // content would be gone.
      record.insert_or_assign("envelope", recorded(envelope));
      record.insert_or_assign("envelopeBytes", envelope.size());
      record.insert_or_assign("hostMs", host_ms);
      // The doors hear of the answer before the line is printed. A test may send "release_door" as
      // soon as it reads the line, and that op fails for a call not yet marked as answered.
      doors->answered(seq, std::move(envelope));
      output->line(json::Object::from_members({{"doorCall", json::Value(std::move(record))}}));
    };
    // An exception from the program's handler stops at this edge, so the loop still settles,
    // reports and goes on to the next call.
    app::at_main_thread_edge(
        [&] { call_from_page(call.window, call.text, call.own_page, call.arrived, std::move(answered)); });
    settle();
    report_focus();
    report_windows();
  }
}

// ---- requests ----------------------------------------------------------------------------

std::span<const HostShell::OpRow> HostShell::ops() {
  // A new op needs a row here; handle_line finds it by exact name. The table is static because the
  // returned span points into it.
  static constexpr OpRow kOps[] = {
      {"invoke", &HostShell::op_invoke},
      {"page", &HostShell::op_page},
      {"open_door", &HostShell::op_open_door},
      {"release_door", &HostShell::op_release_door},
      {"hotkey", &HostShell::op_hotkey},
      {"take_hotkey", &HostShell::op_take_hotkey},
      {"advance", &HostShell::op_advance},
      {"set_clipboard", &HostShell::op_set_clipboard},
      {"clipboard", &HostShell::op_clipboard},
      {"window_event", &HostShell::op_window_event},
      {"hold_events", &HostShell::op_hold_events},
      {"release_events", &HostShell::op_release_events},
      {"dialog", &HostShell::op_dialog},
      {"window", &HostShell::op_window},
      {"effects", &HostShell::op_effects},
      {"files", &HostShell::op_files},
      {"show_manager", &HostShell::op_show_manager},
      {"tray", &HostShell::op_tray},
      {"cursor", &HostShell::op_cursor},
      {"foreground", &HostShell::op_foreground},
      {"quit", &HostShell::op_quit},
  };
  return kOps;
}

// A call as a page's bridge sends it. `answered` gets the envelope text the page's
// bridge reads, when the program answers (a task may answer later), and the
// milliseconds from the message's arrival to it: the native side's share of the call
// (the benchmarks tell it from the transfer with it).
void HostShell::call_from_page(std::string_view label, std::string_view text, bool own_page,
                               std::chrono::steady_clock::time_point arrived,
                               std::function<void(std::string envelope, double host_ms)> answered) {
  // Turns the program's result into the bridge's text. The time is real time on the steady clock,
  // not the desktop's stepped one, so it measures work done even when simulated time stands still.
  shell::Reply reply([arrived, answered = std::move(answered)](shell::CommandResult result) {
    answered(shell::reply_envelope(result),
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - arrived).count());
  });
  shell::CommandHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called without it: a command may emit events or ask for window
    // actions, which take the same mutex.
    handler = handler_;
  }
  // An owned copy, since `label` is a view and the actions below may be kept longer than the text
  // behind it.
  const std::string window(label);
  // These requests are noted down instead of carried out, and op_effects lists them as
  // "windowActions". Each entry is the action, then the window, then any details, such as
  // "hand_back_key main KeyA down".
  shell::WindowActions actions{
      [this, window] {
        std::lock_guard lock(mutex_);
        window_actions_.push_back("start_dragging " + window);
      },
      [this, window] {
        std::lock_guard lock(mutex_);
        window_actions_.push_back("toggle_maximize " + window);
      },
      [this, window](std::optional<std::uint32_t> mark) {
        std::lock_guard lock(mutex_);
        // The mark is optional: with 3 the entry reads "key_mark_reached main 3", without one it
        // ends after the window.
        window_actions_.push_back("key_mark_reached " + window + (mark ? " " + std::to_string(*mark) : ""));
      },
      [this, window] {
        std::lock_guard lock(mutex_);
        window_actions_.push_back("key_taken " + window);
      },
      [this, window] {
        std::lock_guard lock(mutex_);
        window_actions_.push_back("keys_go_back " + window);
      },
      [this, window](std::string code, bool down) {
        std::lock_guard lock(mutex_);
        window_actions_.push_back("hand_back_key " + window + " " + code + (down ? " down" : " up"));
      },
      // The host keeps no record of the keys a page got.
      {}};
  shell::route_page_message(text, shell::PageCaller{label, own_page}, grants_, handler, actions, reply);
}

// A page's call over standard input: answered as {"id":…,"ok":{"envelope","hostMs"}}.
void HostShell::answer_request(const json::Value& id, std::string_view label, std::string_view text, bool own_page) {
  HostOutput* output = output_;
  // Captures the output and a copy of the id, because the request they came from is gone by the
  // time a slow task replies.
  call_from_page(label, text, own_page, std::chrono::steady_clock::now(), [output, id](std::string envelope, double host_ms) {
    json::Object ok;
    ok.insert_or_assign("envelope", std::move(envelope));
    ok.insert_or_assign("hostMs", host_ms);
    output->line(json::Object::from_members({{"id", id}, {"ok", json::Value(std::move(ok))}}));
  });
}

// Builds the message a page's bridge would send and routes it as the window's own page, so the
// command takes the same path as a real call. Missing "args" become an empty object.
HostShell::Answer HostShell::op_invoke(const json::Value& request, const json::Value& id) {
  auto window = required_text(request, "window");
  if (!window) return std::unexpected(window.error());
  auto command = required_text(request, "command");
  if (!command) return std::unexpected(command.error());
  const json::Value* args = request.find("args");
  json::Object message;
  message.insert_or_assign("cmd", *command);
  message.insert_or_assign("args", args ? *args : json::Value(json::Object{}));
  answer_request(id, *window, json::write(json::Value(std::move(message)), json::Style::compact), true);
  // An empty optional, not a null value: it tells write_answer to stay silent, since the callback
  // answers under this id.
  return std::optional<json::Value>{};
}

// Passes the message on word for word, so a test can also send texts op_invoke would not build,
// such as malformed JSON.
HostShell::Answer HostShell::op_page(const json::Value& request, const json::Value& id) {
  auto window = required_text(request, "window");
  if (!window) return std::unexpected(window.error());
  auto message = required_text(request, "message");
  if (!message) return std::unexpected(message.error());
  const json::Value* own = request.find("own");
  // Just an explicit false makes the caller a foreign page; a missing "own" or one that is no
  // boolean counts as true.
  answer_request(id, *window, *message, !own || !own->if_bool() || *own->if_bool());
  return std::optional<json::Value>{};
}

// A door for the page of window `window`: {"door": its number, "token": what the
// page sends with each message}.
HostShell::Answer HostShell::op_open_door(const json::Value& request, const json::Value&) {
  auto window = required_text(request, "window");
  if (!window) return std::unexpected(window.error());
  const Door door = doors_->open(*window);
  return json::Object::from_members(
      {{"door", json::Value(door.id)}, {"token", json::Value(door.token)}});
}

// May run on the input's thread or on the main loop, so it must keep to the doors and its own
// arguments.
HostShell::Answer HostShell::op_release_door(const json::Value& request, const json::Value&) {
  const auto seq = number_field(request, "seq");
  if (!seq) return std::unexpected(std::string("the request needs \"seq\" as a number"));
  // JSON numbers arrive as doubles, so 7.0 is cast back to 7. A false result means that no
  // answered call with this number is waiting.
  if (!doors_->release(static_cast<std::uint64_t>(*seq))) {
    return std::unexpected("no answered door call " + std::to_string(static_cast<std::uint64_t>(*seq)));
  }
  return json::Value(nullptr);
}

// Without "hotkey" the first registered combination is used, so a test can press the program's
// hotkey without knowing it. The answer names the combination that was pressed or released.
HostShell::Answer HostShell::op_hotkey(const json::Value& request, const json::Value&) {
  auto state = required_text(request, "state");
  if (!state) return std::unexpected(state.error());
  if (*state != "pressed" && *state != "released") return std::unexpected("\"state\" is \"pressed\" or \"released\"");
  shell::Hotkey hotkey;
  if (const std::string* text = text_field(request, "hotkey")) {
    auto parsed = shell::parse_hotkey_text(*text);
    if (!parsed) return std::unexpected(parsed.error());
    hotkey = *parsed;
  } else {
    const auto registered = hotkeys().registered();
    if (registered.empty()) return std::unexpected(std::string("no hotkey is registered"));
    hotkey = registered.front();
  }
  const bool delivered = *state == "pressed" ? hotkeys().press(hotkey) : hotkeys().release(hotkey);
  if (!delivered) return std::unexpected(std::string("the hotkey service has no handler"));
  return json::Value(shell::format_hotkey(hotkey));
}

std::expected<void, std::string> HostShell::take_hotkey(std::string_view text) {
  auto parsed = shell::parse_hotkey_text(text);
  // Text that cannot be parsed returns here, before the hotkey service is changed.
  if (!parsed) return std::unexpected(parsed.error());
  hotkeys().refuse(*parsed, std::string("another program has already taken this combination"));
  return {};
}

HostShell::Answer HostShell::op_take_hotkey(const json::Value& request, const json::Value&) {
  auto text = required_text(request, "hotkey");
  if (!text) return std::unexpected(text.error());
  if (auto taken = take_hotkey(*text); !taken) return std::unexpected(taken.error());
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_advance(const json::Value& request, const json::Value&) {
  const auto ms = number_field(request, "ms");
  if (!ms || *ms < 0) return std::unexpected(std::string("the request needs \"ms\" as a number of at least 0"));
  // Work already posted runs at the old time first, so a wait it begins is measured from before
  // the step and not from after it.
  run_posted();
  // Goes through a duration in double, so fractions survive: 1.5 ms becomes 1500000 ns. A worker
  // that fails to come to rest is logged, and the op still answers.
  if (!desktop_->clock().advance(duration_cast<nanoseconds>(duration<double, std::milli>(*ms)))) {
    host_log("a worker thread neither ended nor waited on the clock within 10 s");
  }
  // The total since the host was built, not this step: advancing 200 and then 300 answers 200 and
  // then 500.
  const auto elapsed = duration_cast<milliseconds>(desktop_->clock().now() - started_).count();
  return json::Value(elapsed);
}

HostShell::Answer HostShell::op_set_clipboard(const json::Value& request, const json::Value&) {
  const json::Value* text = request.find("text");
  // An explicit null is a valid request, passed on as a copy without text; leaving "text" out is
  // an error, so a misspelt key is noticed.
  if (!text || (!text->is_null() && !text->is_string())) {
    return std::unexpected(std::string("the request needs \"text\" as a text or null"));
  }
  desktop_->clipboard().external_copy(text->is_null() ? std::nullopt : std::optional<std::string>(*text->if_string()));
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_clipboard(const json::Value&, const json::Value&) {
  auto text = desktop_->clipboard().text();
  json::Object o;
  o.insert_or_assign("text", text ? json::Value(*text) : json::Value(nullptr));
  o.insert_or_assign("sequence", desktop_->clipboard().sequence_number());
  return json::Value(std::move(o));
}

// Plays what a user or the window system does to a window, in contrast to calls made by the
// program. A new kind needs a branch here and its name in the closing error text.
HostShell::Answer HostShell::op_window_event(const json::Value& request, const json::Value&) {
  auto window = required_text(request, "window");
  if (!window) return std::unexpected(window.error());
  auto kind = required_text(request, "kind");
  if (!kind) return std::unexpected(kind.error());
  if (!has_window(*window)) return std::unexpected(shell::window_not_found_text(*window));
  if (*kind == "focus_lost") {
    user_blur(*window, desktop_->foreground().foreground_window());
    return json::Value(nullptr);
  }
  if (*kind == "focus") {
    user_focus(*window);
    return json::Value(nullptr);
  }
  if (*kind == "minimize") {
    user_minimize(*window);
    return json::Value(nullptr);
  }
  if (*kind == "close_requested") return json::Object::from_members({{"closed", json::Value(request_close(*window))}});
  return std::unexpected("unknown window event \"" + *kind + "\" (focus_lost, focus, minimize, close_requested)");
}

HostShell::Answer HostShell::op_hold_events(const json::Value&, const json::Value&) {
  std::lock_guard lock(mutex_);
  // From now on publish() collects event lines instead of printing them. Answers and window
  // changes are not held and still go out at once.
  holding_ = true;
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_release_events(const json::Value&, const json::Value&) {
  std::lock_guard lock(mutex_);
  holding_ = false;
  const std::size_t count = held_.size();
  // Written in the order they were published and under the lock, so the held lines precede both
  // newer events and this op's answer, which gives their count.
  for (auto& line : held_) output_->line(line);
  held_.clear();
  return json::Value(count);
}

HostShell::Answer HostShell::op_dialog(const json::Value& request, const json::Value&) {
  auto kind = required_text(request, "kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind != "open" && *kind != "save") return std::unexpected(std::string("\"kind\" is \"open\" or \"save\""));
  // With neither "error" nor "path" the script stays an empty optional, a dialog that yields no
  // file. If both are given, "error" wins.
  shell::sim::SimDialogs::Answer scripted = std::optional<std::filesystem::path>{};
  if (const std::string* error = text_field(request, "error")) {
    scripted = std::unexpected(*error);
  } else if (const std::string* path = text_field(request, "path")) {
    scripted = std::optional<std::filesystem::path>(*path);
  }
  if (*kind == "open") {
    dialogs().script_open(std::move(scripted));
  } else {
    dialogs().script_save(std::move(scripted));
  }
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_window(const json::Value& request, const json::Value&) {
  auto label = required_text(request, "window");
  if (!label) return std::unexpected(label.error());
  const shell::sim::SimWindow* w = find_window(*label);
  // An unknown window answers null and not an error, so a test can ask whether a window exists;
  // op_window_event refuses instead.
  if (!w) return json::Value(nullptr);
  return window_record(*w);
}

// A snapshot of what the program has done to the desktop so far, gathered from the simulated
// services. Times in it count in milliseconds from started_, so keystrokes can be compared with
// "clockMs".
HostShell::Answer HostShell::op_effects(const json::Value&, const json::Value&) {
  json::Object o;

  json::Array windows;
  for (const auto& label : labels()) {
    if (const shell::sim::SimWindow* w = find_window(label)) windows.push_back(window_record(*w));
  }
  o.insert_or_assign("windows", std::move(windows));

  json::Array trace_lines;
  for (auto& entry : trace()) trace_lines.emplace_back(std::move(entry));
  o.insert_or_assign("trace", std::move(trace_lines));

  json::Array batches;
  for (const auto& batch : desktop_->keyboard().batches()) {
    json::Array keys;
    // "+" is a key going down and "-" one coming up, so a Ctrl+V chord reads "+Control", "+V",
    // "-V", "-Control".
    for (const auto& e : batch.events) keys.emplace_back((e.up ? "-" : "+") + key_name(e.virtual_key));
    json::Object b;
    b.insert_or_assign("keys", std::move(keys));
    b.insert_or_assign("inserted", batch.inserted);
    b.insert_or_assign("atMs", duration_cast<milliseconds>(batch.at - started_).count());
    b.insert_or_assign("window", batch.focused);
    batches.emplace_back(std::move(b));
  }
  o.insert_or_assign("keystrokes", std::move(batches));
  o.insert_or_assign("foreground", desktop_->foreground().foreground_window());

  // The notices waiting for a page to take them (read, not taken).
  const std::string waiting = app_->state().notices.with(
      [](std::vector<state::Notice>& queue) { return store::notice_list_json(queue); });
  auto notices = json::parse(waiting);
  // If the list's text does not parse, the test gets an empty array, so the key is present in
  // either case.
  o.insert_or_assign("notices", notices ? std::move(*notices) : json::Value(json::Array{}));

  json::Array toasts;
  for (const auto& t : desktop_->toasts().shown()) {
    json::Array lines;
    for (const auto& l : t.document.lines) lines.emplace_back(l);
    json::Object r;
    r.insert_or_assign("title", t.document.title ? json::Value(*t.document.title) : json::Value(nullptr));
    r.insert_or_assign("lines", std::move(lines));
    toasts.emplace_back(std::move(r));
  }
  o.insert_or_assign("toasts", std::move(toasts));

  json::Array urls;
  for (const auto& u : desktop_->shell_open().opened_urls()) urls.emplace_back(u);
  o.insert_or_assign("openedUrls", std::move(urls));
  o.insert_or_assign("openedFolders", paths_array(desktop_->shell_open().opened_folders()));
  o.insert_or_assign("shownItems", paths_array(desktop_->shell_open().shown_items()));

  json::Array dialogs_asked;
  for (const auto& d : dialogs().requests()) {
    json::Object r;
    r.insert_or_assign("kind", d.save ? "save" : "open");
    r.insert_or_assign("filter", d.filter.name);
    r.insert_or_assign("proposedName", d.proposed_name);
    dialogs_asked.emplace_back(std::move(r));
  }
  o.insert_or_assign("dialogs", std::move(dialogs_asked));

  json::Array actions;
  {
    // Page calls append to this list under the same mutex, so it is copied while locked.
    std::lock_guard lock(mutex_);
    for (const auto& a : window_actions_) actions.emplace_back(a);
  }
  o.insert_or_assign("windowActions", std::move(actions));
  o.insert_or_assign("clockMs", duration_cast<milliseconds>(desktop_->clock().now() - started_).count());
  json::Array sleepers;
  for (auto& s : desktop_->clock().sleepers()) sleepers.emplace_back(std::move(s));
  o.insert_or_assign("sleepingWorkers", std::move(sleepers));
  return json::Value(std::move(o));
}

// Every file under the data folder by its relative path ("/" separators), with its
// text; null for a file that is not UTF-8.
HostShell::Answer HostShell::op_files(const json::Value&, const json::Value&) {
  const std::filesystem::path dir = store::data_dir(*app_);
  json::Object files;
  std::error_code ec;
  // The error-code forms do not throw; a failure ends the loop and is reported below, so a partial
  // listing is not passed off as complete.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files.insert_or_assign(it->path().lexically_relative(dir).generic_string(),
                           text::is_valid_utf8(bytes) ? json::Value(std::move(bytes)) : json::Value(nullptr));
  }
  if (ec) return std::unexpected("couldn't list the data folder: " + ec.message());
  return json::Value(std::move(files));
}

HostShell::Answer HostShell::op_show_manager(const json::Value& request, const json::Value&) {
  app::Opening opening;
  // With "edit" the manager is asked to open on that text's entry; otherwise `opening` keeps its
  // default.
  if (const std::string* edit = text_field(request, "edit")) opening = app::OpenToEdit{*edit};
  app::show_manager(*app_, std::move(opening));
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_tray(const json::Value& request, const json::Value&) {
  auto item = required_text(request, "item");
  if (!item) return std::unexpected(item.error());
  const std::string tray_id = text_field(request, "tray") ? *text_field(request, "tray") : "tray";
  // Without "tray" the icon named "tray" is meant. False comes back when no such icon exists,
  // which is answered as an error.
  if (!tray_menu_click(tray_id, *item)) return std::unexpected("there is no tray icon \"" + tray_id + "\"");
  return json::Value(nullptr);
}

HostShell::Answer HostShell::op_cursor(const json::Value& request, const json::Value&) {
  const auto x = number_field(request, "x");
  const auto y = number_field(request, "y");
  if (!x || !y) return std::unexpected(std::string("the request needs \"x\" and \"y\" as numbers"));
  // The pointer moves before the button changes, so a press or release happens at the new place.
  // Without a boolean "button" the button stays as it was.
  set_cursor(shell::CursorPosition{*x, *y});
  // "button": the left button is held down (true) or let go (false) there.
  if (const json::Value* button = request.find("button"); button && button->is_bool()) {
    set_primary_button(*button->if_bool());
  }
  return json::Value(nullptr);
}

// Another program's window comes to the front (the paste target). Without "window"
// the host's editor window does.
HostShell::Answer HostShell::op_foreground(const json::Value& request, const json::Value&) {
  const auto window = number_field(request, "window");
  const platform::WindowId id = window ? static_cast<platform::WindowId>(*window) : kEditorWindow;
  // "class" introduces a window and activates it in one request, under the editor's process unless
  // "process" names another. Without it the id is activated as it stands and nothing is added.
  if (const std::string* cls = text_field(request, "class")) {
    const auto process = number_field(request, "process");
    desktop_->foreground().add_window(id, process ? static_cast<platform::ProcessId>(*process) : kEditorProcess, *cls);
  }
  desktop_->foreground().activate(id);
  return json::Value(id);
}

HostShell::Answer HostShell::op_quit(const json::Value&, const json::Value&) {
  // Read by the loop in run() on its next turn, so this request is still settled and answered
  // before the host stops.
  quit_ = true;
  return json::Value(nullptr);
}

}  // namespace vellumo::testhost
