#include "shell/gtk/x11_hotkeys.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/log.hpp"
#include "platform/x11/x_connection.hpp"
#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";
constexpr auto kReleasePoll = std::chrono::milliseconds(50);

// The modifier bit that holds `keysym` on this server, or `fallback`.
unsigned int mask_of(Display* display, XModifierKeymap* map, KeySym keysym, unsigned int fallback) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (!map || code == 0) return fallback;
  for (int mod = 0; mod < 8; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == code) return 1u << mod;
    }
  }
  return fallback;
}

ModifierMasks read_masks(Display* display) {
  struct FreeMap {
    void operator()(XModifierKeymap* m) const {
      if (m) XFreeModifiermap(m);
    }
  };
  std::unique_ptr<XModifierKeymap, FreeMap> map(XGetModifierMapping(display));
  ModifierMasks masks;
  masks.alt = mask_of(display, map.get(), XK_Alt_L, Mod1Mask);
  masks.super = mask_of(display, map.get(), XK_Super_L, Mod4Mask);
  masks.meta = mask_of(display, map.get(), XK_Meta_L, masks.super);
  masks.num_lock = mask_of(display, map.get(), XK_Num_Lock, Mod2Mask);
  return masks;
}

std::string error_name(Display* display, int code) {
  std::array<char, 256> text{};
  XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
  std::string name(text.data());
  // "BadAccess (attempt to access private resource denied)" -> "BadAccess".
  if (auto space = name.find(' '); space != std::string::npos) name.erase(space);
  return name.empty() ? "error " + std::to_string(code) : name;
}

using KeyBits = std::array<char, 32>;

bool key_down(const KeyBits& keys, KeyCode keycode) { return (keys[keycode / 8] & (1 << (keycode % 8))) != 0; }

}  // namespace

X11Hotkeys::X11Hotkeys(GdkDisplay* display, std::shared_ptr<MainThread> main)
    : gdk_display_(display),
      xdisplay_(gdk_x11_display_get_xdisplay(display)),
      root_(DefaultRootWindow(xdisplay_)),
      display_name_(DisplayString(xdisplay_)),
      main_(std::move(main)),
      masks_(read_masks(xdisplay_)) {
  watcher_ = std::thread(&X11Hotkeys::watch_releases, this);
  line_ = std::make_unique<KeyLine>(display_name_);
  line_->locked([&](Display*) { line_->set_listener(this); });
}

X11Hotkeys::~X11Hotkeys() {
  line_->locked([&](Display* d) {
    for (const Grab& g : grabs_) ungrab(d, g);
    grabs_.clear();
    catcher_ = nullptr;
    line_->set_listener(nullptr);
  });
  line_.reset();
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_cv_.notify_all();
  watcher_.join();
}

void X11Hotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(handler_mutex_);
  handler_ = std::move(handler);
}

// The combination with each lock-key variant, so NumLock or CapsLock being on does
// not hide it. Each grab is checked through XCB, whose errors reach no process-wide
// handler (GDK's owns Xlib's).
std::expected<void, std::string> X11Hotkeys::grab(Display* display, const Grab& g, const std::string& text) {
  if (!display) return std::unexpected(std::string("the hotkey has no connection to the X server"));
  xcb_connection_t* connection = XGetXCBConnection(display);
  const std::array<unsigned int, 4> variants{0u, LockMask, masks_.num_lock, LockMask | masks_.num_lock};
  std::array<xcb_void_cookie_t, 4> cookies{};
  for (std::size_t i = 0; i < variants.size(); ++i) {
    cookies[i] = xcb_grab_key_checked(connection, 0, DefaultRootWindow(display),
                                      static_cast<std::uint16_t>(g.mods | variants[i]), g.keycode,
                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
  }
  int error = 0;
  for (const xcb_void_cookie_t& cookie : cookies) {
    if (xcb_generic_error_t* e = xcb_request_check(connection, cookie)) {
      if (error == 0) error = e->error_code;
      std::free(e);
    }
  }
  if (error == 0) return {};

  const std::string name = error_name(display, error);
  platform::log::warn(kLogTarget, "XGrabKey failed for " + text + ": " + name);
  ungrab(display, g);  // the variants that did succeed
  if (error == BadAccess) return std::unexpected(std::string("another program has already taken this combination"));
  return std::unexpected("the combination could not be grabbed (" + name + ")");
}

void X11Hotkeys::ungrab(Display* display, const Grab& g) {
  if (!display) return;
  xcb_connection_t* connection = XGetXCBConnection(display);
  const std::array<unsigned int, 4> variants{0u, LockMask, masks_.num_lock, LockMask | masks_.num_lock};
  for (unsigned int extra : variants)
    xcb_ungrab_key(connection, g.keycode, DefaultRootWindow(display), static_cast<std::uint16_t>(g.mods | extra));
  xcb_flush(connection);
}

std::expected<void, std::string> X11Hotkeys::register_hotkey(const Hotkey& hotkey) {
  return main_->call([&]() -> std::expected<void, std::string> {
    const std::string text = format_hotkey(hotkey);
    if (line_->locked([&](Display*) { return std::ranges::any_of(grabs_, [&](const Grab& g) { return g.hotkey == hotkey; }); })) {
      return std::unexpected("the hotkey " + text + " is registered already");
    }
    const auto keysym = keysym_for_code(hotkey.code);
    const KeyCode keycode = keysym ? XKeysymToKeycode(xdisplay_, *keysym) : 0;
    if (keycode == 0) return std::unexpected("the key " + hotkey.code + " is not on this keyboard");
    Grab g;
    g.hotkey = hotkey;
    g.keycode = keycode;
    g.mods = x_modifiers(hotkey.modifiers, masks_);
    return line_->locked([&](Display* d) -> std::expected<void, std::string> {
      if (auto grabbed = grab(d, g, text); !grabbed) return grabbed;
      grabs_.push_back(std::move(g));
      return {};
    });
  });
}

std::expected<void, std::string> X11Hotkeys::unregister_hotkey(const Hotkey& hotkey) {
  return main_->call([&]() -> std::expected<void, std::string> {
    return line_->locked([&](Display* d) -> std::expected<void, std::string> {
      auto it = std::ranges::find_if(grabs_, [&](const Grab& g) { return g.hotkey == hotkey; });
      if (it == grabs_.end()) return std::unexpected("the hotkey " + format_hotkey(hotkey) + " is not registered");
      ungrab(d, *it);
      grabs_.erase(it);
      return {};
    });
  });
}

bool X11Hotkeys::is_registered(const Hotkey& hotkey) {
  auto found = main_->call([&]() -> std::expected<bool, std::string> {
    return line_->locked([&](Display*) { return std::ranges::any_of(grabs_, [&](const Grab& g) { return g.hotkey == hotkey; }); });
  });
  return found && *found;
}

std::vector<Hotkey> X11Hotkeys::registered() const {
  auto held = main_->call([&]() -> std::expected<std::vector<Hotkey>, std::string> {
    std::vector<Hotkey> out;
    for (const Grab& g : grabs_) out.push_back(g.hotkey);
    return out;
  });
  return held ? std::move(*held) : std::vector<Hotkey>();
}

void X11Hotkeys::let_go_seen(unsigned int keycode, std::uint32_t time) {
  for (Grab& g : grabs_) {
    if (g.keycode != keycode) continue;
    g.held->store(false);
    if (g.released_at < g.pressed_at) g.released_at = time;
  }
}

bool X11Hotkeys::hotkeys_own(unsigned int keycode, bool press, std::uint32_t time) {
  return line_->locked([&](Display*) {
    for (Grab& g : grabs_) {
      if (g.keycode != keycode || g.pressed_at == 0 || time < g.pressed_at) continue;
      // With its release seen (here or on the line), what came before it is the key's;
      // until then, what comes while it is held. X times count milliseconds: a plain key
      // of the same key code, down and up, can share the release's, and keeps it (the
      // release itself, if it comes here too, is no text).
      const bool released = g.released_at >= g.pressed_at;
      const bool own = released ? time < g.released_at : g.held->load();
      if (!own) continue;
      if (!press && !released) g.released_at = time;
      return true;
    }
    return false;
  });
}

// A hotkey's key let go in a window of the program (the summon's grab ended, the
// summoned window took the focus, before the key came up) makes the next press a new
// one, however soon it comes (the line asks X for detectable auto-repeat, so a held key
// repeats with presses alone).
void X11Hotkeys::released(unsigned int keycode, std::uint32_t time) { let_go_seen(keycode, time); }

// Under the hotkey's passive grab, and under a catcher's grab, X reports keys here. A
// hotkey's key held since its press repeats, with the modifiers still held or without
// them once they are let go, and comes up: neither is a key typed, and neither reaches
// the catcher (typed again, a repeat would be a letter in the window below). Its
// release makes its next press a new one; a plain key sharing the hotkey's key code,
// pressed after that, is the catcher's, down and up.
void X11Hotkeys::key(Display* display, const XKeyEvent& key) {
  const auto time = static_cast<std::uint32_t>(key.time);
  const bool own = std::ranges::any_of(grabs_, [&](const Grab& g) { return g.keycode == key.keycode && g.held->load(); });
  if (key.type == KeyRelease) let_go_seen(key.keycode, time);
  constexpr unsigned int kModifierBits = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
  const unsigned int mods = key.state & kModifierBits & ~(LockMask | masks_.num_lock);
  const auto grab = std::ranges::find_if(grabs_, [&](const Grab& g) {
    return key.type == KeyPress && g.keycode == key.keycode && g.mods == mods;
  });
  if (grab == grabs_.end()) {
    if (catcher_ && !own) catcher_->key(display, key);
    return;
  }
  // The press froze the keyboard; it runs on once the press is taken, the catcher's own
  // grab (which takes over without a gap) taken first.
  struct Thaw {
    Display* display;
    ~Thaw() {
      XAllowEvents(display, AsyncKeyboard, CurrentTime);
      XFlush(display);
    }
  } thaw{display};
  last_press_time_.store(static_cast<std::uint32_t>(key.time));
  // Held down, the key repeats: only the first press counts until it is let go.
  if (grab->held->exchange(true)) return;
  grab->pressed_at = time;
  // The watcher starts once the press has been reported, so the release always follows
  // it.
  std::function<void()> report = [this, watch = Watch{grab->hotkey, grab->keycode, grab->held}] {
    main_->post([this, watch] {
      end_watch(watch);
      this->report(watch.hotkey, HotkeyState::Pressed);
      start_watch(watch);
    });
  };
  if (catcher_)
    catcher_->press(display, static_cast<std::uint32_t>(key.time), std::move(report));
  else
    report();
}

void X11Hotkeys::alarm(Display* display, KeyLine::TimePoint now) {
  if (catcher_) catcher_->alarm(display, now);
}

// Stopped, the program could take no press: the keyboard would freeze at the next one.
void X11Hotkeys::suspend(Display* display) {
  if (catcher_) catcher_->suspend(display);
  for (const Grab& g : grabs_) ungrab(display, g);
}

void X11Hotkeys::resume(Display* display) {
  for (const Grab& g : grabs_) (void)grab(display, g, format_hotkey(g.hotkey));
}

void X11Hotkeys::report(const Hotkey& hotkey, HotkeyState state) {
  HotkeyHandler handler;
  {
    std::lock_guard lock(handler_mutex_);
    handler = handler_;
  }
  if (!handler) return;
  try {
    handler(hotkey, state);
  } catch (...) {
    platform::log::error(kLogTarget, "the hotkey handler threw");
  }
}

void X11Hotkeys::start_watch(Watch watch) {
  {
    std::lock_guard lock(watch_mutex_);
    if (stopping_) return;
    watching_.push_back(std::move(watch));
    fresh_press_ = true;
  }
  watch_cv_.notify_all();
}

// The line saw the key let go before this press (else the press would be a repeat), but
// the watcher may still wait for that release: pressed again before it looked, the key
// was down whenever it did. The release is reported here, ahead of the new press.
void X11Hotkeys::end_watch(const Watch& watch) {
  bool watched = false;
  {
    std::lock_guard lock(watch_mutex_);
    watched = std::erase_if(watching_, [&](const Watch& w) { return w.held == watch.held; }) > 0;
  }
  if (watched) report(watch.hotkey, HotkeyState::Released);
}

// The one release watcher: sleeps while no key is held; otherwise looks at the
// keyboard at once for a new press and every kReleasePoll after, and reports each key
// let go. A key still held when the service stops is not reported.
void X11Hotkeys::watch_releases() {
  DisplayPtr display;
  std::unique_lock lock(watch_mutex_);
  while (true) {
    watch_cv_.wait(lock, [&] { return stopping_ || !watching_.empty(); });
    if (stopping_) return;
    fresh_press_ = false;
    const std::vector<Watch> watches = watching_;
    // The line tells the hotkey's own keys from the rest by the releases it hears, in
    // order with those keys. This look comes on a connection of its own and can see the
    // key up before the line has taken its release, which would then pass for a key typed
    // (seen so: the release held for a summon, let go for the window below with Ctrl and
    // Alt still down, made a press of its own). It ends the hold only for a line that
    // hears no releases.
    const bool line_hears_releases = line_ && line_->hears_every_release();
    lock.unlock();

    if (!display) {
      display.reset(platform::x11::open_display(display_name_.c_str()));
      if (!display) platform::log::warn(kLogTarget, "XOpenDisplay failed for the hotkey's release watch");
    }
    // Without a connection no release can be seen: the press counts as let go at once,
    // and the next press tries to connect again.
    KeyBits keys{};
    if (display) XQueryKeymap(display.get(), keys.data());
    std::vector<Watch> released;
    for (const Watch& w : watches) {
      if (!display || !key_down(keys, w.keycode)) released.push_back(w);
    }

    lock.lock();
    // A watch ended meanwhile (end_watch) was reported there.
    std::erase_if(released, [&](const Watch& r) {
      return std::ranges::none_of(watching_, [&](const Watch& w) { return w.held == r.held; });
    });
    std::erase_if(watching_, [&](const Watch& w) {
      return std::ranges::any_of(released, [&](const Watch& r) { return r.held == w.held; });
    });
    lock.unlock();
    for (const Watch& w : released) {
      if (!line_hears_releases) w.held->store(false);
      report(w.hotkey, HotkeyState::Released);
    }
    lock.lock();
    if (!watching_.empty()) watch_cv_.wait_for(lock, kReleasePoll, [&] { return stopping_ || fresh_press_; });
  }
}

}  // namespace vellumo::shell::gtk
