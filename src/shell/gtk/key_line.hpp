#pragma once
// The hotkey's own line to the X server: a connection of its own, read by a thread of
// its own. The hotkey's passive grab and the summon's keyboard grab are taken on this
// connection, so X reports the hotkey's press and every key typed while the program
// holds the keyboard here, and they are taken at once, whatever the main loop is doing
// (a whole-library save, a wait on a lock, a stalled machine): the keyboard is never
// left waiting for it.
//
// One lock guards the connection and what the listener keeps: the thread holds it while
// it hands events to the listener and runs its alarm, and another thread takes it (see
// locked) to act on the same state and to make requests of its own, a round trip
// included. Events such a request reads are handed to the listener in order, by
// drain() from inside, or by the thread right after.
//
// A process stopped holds whatever grab it has: a hotkey press the thread never takes
// leaves the keyboard frozen. The terminal's stop (SIGTSTP, Ctrl+Z in the terminal that
// started the program) is taken on this thread: the listener lets go of every grab
// (suspend), then the process stops itself (SIGSTOP), and once continued (SIGCONT) the
// listener takes them again (resume). SIGSTOP and a debugger stop the process with no
// warning; then the grabs stay as they were until it runs again or ends.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/wake_fd.hpp"
#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

class KeyLine {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // What the line hears, always with its lock held.
  class Listener {
   public:
    virtual ~Listener() = default;
    // A key event X reported on the line (to the root window: the line asks for no other).
    virtual void key(Display* display, const XKeyEvent& key) = 0;
    // A key was let go, in whichever window: `keycode` is up again since X time `time`.
    // Heard in order with the line's own key events, so a release always comes before a
    // later press.
    virtual void released(unsigned int keycode, std::uint32_t time) = 0;
    // The alarm set with set_alarm came due.
    virtual void alarm(Display* display, TimePoint now) = 0;
    // The process is about to stop: let go of every grab on `display`.
    virtual void suspend(Display* display) = 0;
    // The process runs again: take back the grabs let go at suspend.
    virtual void resume(Display* display) = 0;
  };

  // Connects to the display named, and starts the thread.
  explicit KeyLine(const std::string& display_name);
  // Stops the thread and joins it; the connection's grabs end with it.
  ~KeyLine();
  KeyLine(const KeyLine&) = delete;
  KeyLine& operator=(const KeyLine&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Whether every key let go reaches the listener in order with the line's own key
  // events: as a key event under the line's own grabs (X sends a grabbing client no raw
  // event of it), otherwise as XInput 2.1's raw release (released), asked for at the start.
  bool hears_every_release() const { return xi_opcode_ >= 0; }

  // Runs fn(display) with the line's lock held (display is null without a connection),
  // then wakes the thread: it hands on what the call read and sees a new alarm.
  template <class F>
  decltype(auto) locked(F&& fn) {
    std::lock_guard lock(mutex_);
    const Wake wake{wake_};
    return fn(display_.get());
  }

  // With the lock held: hands every event the connection has read to the listener, in
  // order.
  void drain();
  // With the lock held.
  void set_listener(Listener* listener) { listener_ = listener; }
  // With the lock held: when the listener's alarm is due next; nullopt for never.
  void set_alarm(std::optional<TimePoint> when) { alarm_ = when; }

 private:
  struct Wake {
    const platform::WakeFd& fd;
    ~Wake() { fd.signal(); }
  };
  void run();
  // With the lock held: the listener lets go, the process stops, and once continued
  // takes its grabs back.
  void stop_process();

  std::mutex mutex_;
  DisplayPtr display_;
  int xi_opcode_ = -1;  // XInput's, once its raw key releases are asked for
  platform::WakeFd wake_;
  platform::WakeFd stop_;  // signalled by the SIGTSTP handler
  Listener* listener_ = nullptr;        // under mutex_
  std::optional<TimePoint> alarm_;      // under mutex_
  bool stopping_ = false;               // under mutex_
  std::thread thread_;  // last: started once the rest is set up
};

}  // namespace vellumo::shell::gtk
