#pragma once
// The global hotkey on X11: XGrabKey on the root window for the combination and its
// NumLock and CapsLock variants, taken on the hotkey's own line (KeyLine: an X
// connection and a thread of their own) and checked there, so that a combination
// another client holds fails registration. The grab is synchronous: at a press X holds
// the keyboard's further events until the line's thread has taken the press, so that a
// catcher (the summon's grab) takes the keyboard over before the next key reaches
// another window, with no gap however fast the keys come. That thread does nothing but
// this and lets the keyboard run on at once, whatever the main loop is doing; the press
// is reported on the main thread. One release watcher thread, started with the service
// and joined with it, polls the keys held down every 50 ms on an X connection of its own
// (opened at the first press) and reports each release from there. While the key is
// held, the auto-repeat's further presses are not reported.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/hotkey_keys.hpp"
#include "shell/gtk/key_line.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/hotkey.hpp"

namespace vellumo::shell::gtk {

class X11Hotkeys final : public HotkeyService, private KeyLine::Listener {
 public:
  // Main thread.
  X11Hotkeys(GdkDisplay* display, std::shared_ptr<MainThread> main);
  // Main thread: releases every grab, stops the release watcher and joins it.
  ~X11Hotkeys() override;

  void set_handler(HotkeyHandler handler) override;
  std::expected<void, std::string> register_hotkey(const Hotkey& hotkey) override;
  std::expected<void, std::string> unregister_hotkey(const Hotkey& hotkey) override;
  bool is_registered(const Hotkey& hotkey) override;
  std::vector<Hotkey> registered() const override;

  // What takes the keys X reports on the hotkey's line, on the line's thread with its
  // lock held (see KeyLine::locked): each press that is reported (not the key's
  // repeats), with its X server time, while the hotkey's own passive grab still holds the
  // keyboard, and every other key. press() gets the press's report, which it calls once,
  // at once or later, from any thread, to post the press to the main loop; the key's
  // release is watched for from then on, so it is always reported after the press.
  // Without a catcher a press is reported at once and other keys go nowhere.
  class Catcher {
   public:
    virtual ~Catcher() = default;
    virtual void press(Display* display, std::uint32_t time, std::function<void()> report) = 0;
    virtual void key(Display* display, const XKeyEvent& key) = 0;
    virtual void alarm(Display* display, KeyLine::TimePoint now) = 0;
    // The process is about to stop (KeyLine::Listener::suspend): the keyboard is let go.
    virtual void suspend(Display* display) = 0;
  };
  // Main thread; null to stop.
  void set_catcher(Catcher* catcher) {
    line_->locked([&](Display*) { catcher_ = catcher; });
  }
  KeyLine& line() { return *line_; }

  // The X server time of the latest hotkey press, 0 before the first: the user's
  // latest action, with which a window asks the window manager for the focus.
  std::uint32_t last_press_time() const { return last_press_time_.load(); }

  // Any thread: whether a key event another connection got (GDK's, for a window of the
  // program) is a hotkey's own, its key's repeat or release after the press reported:
  // typed at X time `time` with key code `keycode`, that key held since the press. Those
  // are no text for any window; the summoned window, which gets the keyboard while the
  // key is still held, drops them. A release seen here counts as the key's.
  bool hotkeys_own(unsigned int keycode, bool press, std::uint32_t time);

 private:
  struct Grab {
    Hotkey hotkey;
    KeyCode keycode = 0;
    unsigned int mods = 0;
    // Down since its reported press, until the line hears it let go (the watcher's look
    // counts only on a display that sends the line no releases).
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
    // X times of the last press reported and of the key's release after it, once seen.
    std::uint32_t pressed_at = 0, released_at = 0;
  };

  // On the line, with its lock held.
  void key(Display* display, const XKeyEvent& key) override;
  void released(unsigned int keycode, std::uint32_t time) override;
  void alarm(Display* display, KeyLine::TimePoint now) override;
  void suspend(Display* display) override;
  void resume(Display* display) override;
  std::expected<void, std::string> grab(Display* display, const Grab& g, const std::string& text);
  void ungrab(Display* display, const Grab& g);
  void report(const Hotkey& hotkey, HotkeyState state);
  // A hotkey's key was seen going up at X time `time`: its next press is a new one. With
  // the line's lock held.
  void let_go_seen(unsigned int keycode, std::uint32_t time);
  // A key held down, until the watcher sees it let go.
  struct Watch {
    Hotkey hotkey;
    KeyCode keycode = 0;
    std::shared_ptr<std::atomic<bool>> held;
  };
  void start_watch(Watch watch);
  // Main thread: a new press of the watched key; a watch still waiting for the release
  // before it ends, and that release is reported.
  void end_watch(const Watch& watch);
  void watch_releases();

  GdkDisplay* gdk_display_;
  Display* xdisplay_;
  Window root_;
  std::string display_name_;
  std::shared_ptr<MainThread> main_;
  ModifierMasks masks_;
  std::vector<Grab> grabs_;  // under the line's lock
  Catcher* catcher_ = nullptr;  // under the line's lock
  std::atomic<std::uint32_t> last_press_time_{0};

  std::mutex handler_mutex_;
  HotkeyHandler handler_;

  std::mutex watch_mutex_;
  std::condition_variable watch_cv_;
  bool stopping_ = false;      // under watch_mutex_
  bool fresh_press_ = false;   // under watch_mutex_: a key to look at without waiting
  std::vector<Watch> watching_;  // under watch_mutex_
  std::thread watcher_;
  std::unique_ptr<KeyLine> line_;  // last: its thread hears keys once the rest is set up
};

}  // namespace vellumo::shell::gtk
