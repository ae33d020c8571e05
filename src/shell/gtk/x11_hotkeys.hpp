#pragma once
// The global hotkey on X11: XGrabKey on the root window for the combination and its
// NumLock and CapsLock variants, checked with XSync under an X error trap so that a
// combination another client holds fails registration. The grab is synchronous: X
// holds the keyboard's further events from a press until the filter has handled it. A press arrives through a
// GDK event filter and is reported on the main thread. One release watcher thread,
// started with the service and joined with it, polls the keys held down every 50 ms
// on an X connection of its own (opened at the first press) and reports each release
// from there. While the key is held, the auto-repeat's further presses are not
// reported.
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
#include "shell/gtk/main_thread.hpp"
#include "shell/hotkey.hpp"

namespace vellumo::shell::gtk {

class X11Hotkeys final : public HotkeyService {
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

  // Runs at each press that is reported (not the key's repeats) with its X server time,
  // while the hotkey's own passive grab still holds the keyboard: inside the event
  // filter, before the press is reported. The hook gets the press's report, which it
  // calls once, at once or later, to post the press to the main loop; the key's release
  // is watched for from then on, so it is always reported after the press. Without a
  // hook the press is reported at once. Main thread.
  using PressHook = std::function<void(std::uint32_t time, std::function<void()> report)>;
  void set_press_hook(PressHook hook) { press_hook_ = std::move(hook); }

  // The X server time of the latest hotkey press, 0 before the first: the user's
  // latest action, with which a window asks the window manager for the focus.
  std::uint32_t last_press_time() const { return last_press_time_.load(); }

 private:
  struct Grab {
    Hotkey hotkey;
    KeyCode keycode = 0;
    unsigned int mods = 0;
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  std::expected<void, std::string> grab(const Grab& g, const std::string& text);
  void ungrab(const Grab& g);
  void report(const Hotkey& hotkey, HotkeyState state);
  // A hotkey's key was seen going up: its next press is a new one.
  void let_go_seen(unsigned int keycode);
  // A key held down, until the watcher sees it let go.
  struct Watch {
    Hotkey hotkey;
    KeyCode keycode = 0;
    std::shared_ptr<std::atomic<bool>> held;
  };
  void start_watch(const Grab& g);
  void watch_releases();

  GdkDisplay* gdk_display_;
  Display* xdisplay_;
  Window root_;
  std::string display_name_;
  std::shared_ptr<MainThread> main_;
  ModifierMasks masks_;
  int xi_opcode_ = -1;  // the XInput extension's major opcode, -1 without it
  std::vector<Grab> grabs_;  // main thread
  PressHook press_hook_;  // main thread
  std::atomic<std::uint32_t> last_press_time_{0};

  std::mutex handler_mutex_;
  HotkeyHandler handler_;

  std::mutex watch_mutex_;
  std::condition_variable watch_cv_;
  bool stopping_ = false;      // under watch_mutex_
  bool fresh_press_ = false;   // under watch_mutex_: a key to look at without waiting
  std::vector<Watch> watching_;  // under watch_mutex_
  std::thread watcher_;  // last: started once the rest is set up
};

}  // namespace vellumo::shell::gtk
