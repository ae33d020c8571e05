#include "shell/gtk/summon_grab.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "platform/log.hpp"
#include "platform/x11/x_connection.hpp"
#include "platform/x11/xtest_keyboard.hpp"
#include "shell/gtk/key_replay.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kLogTarget = "vellumo_lib::shell";

CaughtKey caught(const XKeyEvent& key) {
  return CaughtKey{key.type == KeyPress, key.keycode, key.state, static_cast<std::uint32_t>(key.time)};
}

}  // namespace

SummonGrab::SummonGrab(GdkDisplay* display, X11Hotkeys& hotkeys, std::shared_ptr<MainThread> main)
    : gdk_display_(display), hotkeys_(hotkeys), line_(hotkeys.line()), main_(std::move(main)) {
  hotkeys_.set_catcher(this);
  platform::x11::set_keyboard_hold(this);
}

SummonGrab::~SummonGrab() {
  platform::x11::set_keyboard_hold(nullptr);
  if (back_look_ != 0) g_source_remove(back_look_);
  hotkeys_.set_catcher(nullptr);
  line_.locked([&](Display* d) {
    waiting_.clear();
    press_after_give_back_ = nullptr;
    presses_met_letting_go_.clear();
    after_presses_met_.clear();
    catch_.end();
    giving_back_.clear();
    give_back_by_.reset();
    handed_back_.clear();
    hand_back_mark_ = 0;
    let_go(d);
    line_.set_alarm(std::nullopt);
    window_ = nullptr;
  });
}

void SummonGrab::set_window(GtkWindow* window, WebKitWebView* view) {
  shown_.disconnect();
  hidden_.disconnect();
  destroyed_.disconnect();
  key_pressed_.disconnect();
  key_released_.disconnect();
  page_ended_.disconnect();
  page_loaded_.disconnect();
  responsiveness_.disconnect();
  if (window) {
    shown_ = SignalConnection(window, g_signal_connect(window, "show", G_CALLBACK(&SummonGrab::on_shown), this));
    hidden_ = SignalConnection(window, g_signal_connect(window, "hide", G_CALLBACK(&SummonGrab::on_gone), this));
    destroyed_ = SignalConnection(window, g_signal_connect(window, "destroy", G_CALLBACK(&SummonGrab::on_gone), this));
    key_pressed_ =
        SignalConnection(window, g_signal_connect(window, "key-press-event", G_CALLBACK(&SummonGrab::on_key), this));
    key_released_ =
        SignalConnection(window, g_signal_connect(window, "key-release-event", G_CALLBACK(&SummonGrab::on_key), this));
  }
  if (view) {
    page_ended_ = SignalConnection(view, g_signal_connect(view, "web-process-terminated",
                                                          G_CALLBACK(&SummonGrab::on_page_ended), this));
    page_loaded_ =
        SignalConnection(view, g_signal_connect(view, "load-changed", G_CALLBACK(&SummonGrab::on_page_loaded), this));
    responsiveness_ = SignalConnection(view, g_signal_connect(view, "notify::is-web-process-responsive",
                                                              G_CALLBACK(&SummonGrab::on_responsive), this));
  }
  const bool responsive = !view || webkit_web_view_get_is_web_process_responsive(view);
  view_ = view;
  line_.locked([&](Display*) {
    window_ = window;
    page_responsive_ = responsive;
  });
}

namespace {

// Set on a key event as it passes on_key. WebKitGTK sends a key press its page left
// alone through the window again, and an input method a key it did not take, both as
// copies of the event that passed here, which keep the bit: a key is recorded once. No
// modifier of the desktop's or the toolkit's uses the bit.
constexpr guint kKeySeen = GDK_MODIFIER_RESERVED_29_MASK;
// The state of a key event as X reported it (modifiers, buttons and the key group),
// without what the toolkit adds above it.
constexpr guint kXState = 0xffff;

}  // namespace

// Ahead of the window's own handling, which hands the key to the page.
gboolean SummonGrab::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  if (me->hotkeys_.hotkeys_own(event->hardware_keycode, event->type == GDK_KEY_PRESS, event->time)) return TRUE;
  // A mark is no key of the keyboard, and a key seen already is recorded.
  if (event->hardware_keycode == 0 || (event->state & kKeySeen) != 0) return FALSE;
  event->state = static_cast<GdkModifierType>(event->state | kKeySeen);
  const CaughtKey key{event->type == GDK_KEY_PRESS, event->hardware_keycode, event->state & kXState, event->time};
  return me->record_.key(key) ? TRUE : FALSE;
}

void SummonGrab::on_shown(GtkWidget*, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  me->record_.shown();
  me->unfocused_since_shown_ = true;
}

void SummonGrab::on_responsive(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* grab = static_cast<SummonGrab*>(self);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  grab->line_.locked([&](Display*) { grab->page_responsive_ = responsive; });
}

void SummonGrab::note_page_run_time() { page_run_time_ = page_process_.run_time(); }

bool SummonGrab::page_working() {
  const std::optional<std::uint64_t> before = page_run_time_;
  page_run_time_ = page_process_.run_time();
  return page_responsive_ && before && page_run_time_ && *page_run_time_ > *before;
}

void SummonGrab::on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  me->line_.locked([&](Display*) { me->page_process_.ended(); });
  me->page_lost();
  // The window loads its page again (WebWindow) unless the program ended it itself: the
  // keys typed meanwhile wait for the new page, and those the old one had go to it too.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  me->record_.page_ended(std::chrono::steady_clock::now());
  me->page_loaded_again_ = false;
  me->back_marks_.clear();
  if (me->back_look_ == 0)
    me->back_look_ = g_timeout_add(static_cast<guint>(KeyCatch::kWorkingLook.count()), &on_back_look, me);
}

gboolean SummonGrab::on_back_look(gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  if (!me->record_.holding()) {
    me->back_look_ = 0;
    return G_SOURCE_REMOVE;
  }
  const auto now = std::chrono::steady_clock::now();
  // A page past its limit that is still loading, or loaded and working, is slow, not
  // gone: the keys wait on for it.
  if (now < me->record_.back_by() || (me->page_coming_back() && me->record_.page_working(now))) {
    // A mark sent while the page was not yet taking keys went nowhere: another follows.
    if (me->page_loaded_again_) me->send_back_mark();
    return G_SOURCE_CONTINUE;
  }
  me->back_look_ = 0;
  me->back_marks_.clear();
  const std::size_t dropped = me->record_.give_up();
  GtkWindow* window = me->line_.locked([&](Display*) { return me->window_; });
  if (window && gtk_widget_get_visible(GTK_WIDGET(window))) {
    platform::log::warn(kLogTarget, "the popup's page was not back in time after its process ended; the popup "
                                    "closes, and the " + std::to_string(dropped) +
                                        " key event(s) typed for it go nowhere");
    // As a close of the window's own: the program hides it, and the focus goes back.
    gtk_window_close(window);
  }
  return G_SOURCE_REMOVE;
}

bool SummonGrab::page_coming_back() {
  if (!view_) return false;
  return webkit_web_view_is_loading(view_) ||
         (page_loaded_again_ && webkit_web_view_get_is_web_process_responsive(view_));
}

// The page loaded is taking keys once it takes a mark: its key gate then holds them for
// its first read of the library (in a window that shows, the page counts its load as a
// summon), or they go straight to its search. WebKit reports the load done before the
// page takes keys: keys handed over at once were seen lost.
void SummonGrab::send_back_mark() {
  GtkWindow* window = summoned_window();
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
  const std::uint32_t mark = line_.locked([&](Display*) { return catch_.number_mark(); });
  back_marks_.push_back(mark);
  send_mark_now(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME, mark);
}

void SummonGrab::page_back() {
  if (back_look_ != 0) g_source_remove(back_look_);
  back_look_ = 0;
  back_marks_.clear();
  GtkWindow* window = summoned_window();
  GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  // Keys X sent before now, still in GDK's queue, are held and recorded first.
  if (gdk_window) deliver_keys_now(gdk_window);
  std::vector<CaughtKey> keys = record_.page_back();
  if (gdk_window) put_keys(gdk_window, keys);
}

void SummonGrab::command_called(GtkWindow* window, std::string_view name) {
  if (window == summoned_window() && KeyRecord::changes_something(name))
    record_.page_acted();
}

void SummonGrab::on_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  if (event == WEBKIT_LOAD_FINISHED && me->record_.holding()) {
    me->page_loaded_again_ = true;
    me->send_back_mark();
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Known from here on, while it is the one web process that is no other page's.
  me->line_.locked([&](Display*) { me->page_process_.find(); });
  me->page_lost();
}

void SummonGrab::page_lost() {
  line_.locked([&](Display*) {
    // No more keys come back from a page that is gone.
    hand_back_mark_ = 0;
    arm();
    if (!catch_.page_lost(std::chrono::steady_clock::now())) return;
    arm();
    act_on_next_press();
  });
}

void SummonGrab::press(Display* display, std::uint32_t time, std::function<void()> report) {
  if (!window_) {
    report();
    return;
  }
  // Typed among the keys caught for a summon: the press acts once those have reached
  // the page.
  if (catch_.keep_press()) {
    waiting_.push_back(std::move(report));
    return;
  }
  // Met while the keyboard is being let go (a drain inside let_go): the press takes the
  // keyboard again once the release and the keys typed again with it are done, not in
  // the middle of them.
  if (releasing_) {
    presses_met_letting_go_.emplace_back(after_presses_met_.size(), std::move(report));
    return;
  }
  take_keyboard_for(display, time, std::move(report));
}

int SummonGrab::hold_keyboard(Display* display, std::uint32_t time) {
  // Held already (a leaving page's keys go back, say): X reports keys through that grab,
  // and a grab asked for at an older time than the one held would be refused.
  if (grabbed_) return GrabSuccess;
  const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, time);
  grabbed_ = result == GrabSuccess;
  return result;
}

void SummonGrab::take_keyboard_for(Display* display, std::uint32_t time, std::function<void()> report) {
  // About to stop: a catch begun now would keep the keyboard held through the stop.
  if (suspending_) {
    report();
    return;
  }
  if (const int result = hold_keyboard(display, time); result != GrabSuccess) {
    platform::log::warn(kLogTarget, "the keyboard could not be held for the summon (XGrabKeyboard: " +
                                        std::to_string(result) + ")");
    report();
    return;
  }
  catch_.begin(std::chrono::steady_clock::now());
  undecided_ = true;
  auto look = look_later(++serial_, time, std::move(report));
  // Keys still to be given back were typed before this press: they go first, to the
  // window in front, and the press acts behind them. They wait as every give-back does
  // (finish_give_back), for the window to have the focus and for the keys held for this
  // press to come up: typed again while its Ctrl and Alt are down, a letter typed
  // before them would reach its window as Ctrl+Alt and the letter. The keys typed after
  // the press are its catch's meanwhile.
  if (give_back_by_)
    press_after_give_back_ = std::move(look);
  else
    look();
  arm();
}

std::vector<CaughtKey> SummonGrab::presses_met_letting_go(Display* display) {
  const std::vector<CaughtKey> after = std::exchange(after_presses_met_, {});
  std::vector<CaughtKey> untaken;
  std::size_t next = 0;
  const auto keep_up_to = [&](std::size_t end) {
    for (; next < std::min(end, after.size()); ++next)
      if (!catch_.keep(after[next])) untaken.push_back(after[next]);
  };
  for (auto& [at, report] : std::exchange(presses_met_letting_go_, {})) {
    keep_up_to(at);
    // A press kept from the give-back's release came before the keys typed again; the
    // first one takes the keyboard, as it would have, and the rest are typed among its
    // catch.
    if (catch_.keep_press())
      waiting_.push_back(std::move(report));
    else
      take_keyboard_for(display, CurrentTime, std::move(report));
  }
  keep_up_to(after.size());
  return untaken;
}

std::function<void()> SummonGrab::look_later(std::uint64_t serial, std::uint32_t time, std::function<void()> report) {
  return [this, serial, time, report = std::move(report)]() mutable {
    main_->post([this, serial, time, report = std::move(report)]() mutable { decide(serial, time, std::move(report)); });
  };
}

void SummonGrab::decide(std::uint64_t serial, std::uint32_t time, std::function<void()> report) {
  bool behind_give_back = false;
  GtkWindow* window = line_.locked([&](Display*) {
    if (serial != serial_) return window_;
    undecided_ = false;
    // The page began to leave after the press was caught, and hands back the keys it got
    // before the press (keys_go_back): the press acts behind them, as one typed after
    // keys still to be given back does (take_keyboard_for).
    if (give_back_by_ && !press_after_give_back_) {
      press_after_give_back_ = look_later(serial, time, std::move(report));
      behind_give_back = true;
    }
    return window_;
  });
  if (behind_give_back) return;
  remember_xid(window);
  // The press that hides the window waits for its page; any other acts at once, and so
  // does one over a page that is down, which would never take the mark: the keys typed
  // before it are held here (KeyRecord), and go nowhere once it has hidden the window.
  const bool showing = window && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window) &&
                       !record_.holding();
  std::uint32_t mark = 0;
  if (showing) {
    line_.locked([&](Display*) {
      const auto now = std::chrono::steady_clock::now();
      if (serial != serial_ || !catch_.wait_behind_page(now)) return;
      mark = catch_.mark_sent(now);
      note_page_run_time();
      waiting_.push_front(std::move(report));
      arm();
    });
  }
  if (mark != 0)
    send_mark_now(gtk_widget_get_window(GTK_WIDGET(window)), time, mark);
  else
    report();
}

void SummonGrab::key(Display* display, const XKeyEvent& key) {
  const CaughtKey k = caught(key);
  // The press that let a key go for the window in front (release_to_window_below) comes
  // back here: it is no key typed.
  if (const auto it = std::ranges::find(pressed_to_release_, k.code); k.press && it != pressed_to_release_.end()) {
    pressed_to_release_.erase(it);
    return;
  }
  // With keys still to go back to that window, the release goes with them, and their
  // typing again lets the key go there in its place.
  if (!give_back_by_ && catch_.releases_earlier_press(k) && release_to_window_below(display, k)) return;
  if (catch_.keep(k)) return;
  if (releasing_ && !presses_met_letting_go_.empty())
    after_presses_met_.push_back(k);
  else if (releasing_)
    late_.push_back(k);
  else if (give_back_by_)
    giving_back_.push_back(k);
}

// A plain key down before the press (typed in rollover with the hotkey) and let go while
// the keyboard is held for the summon went down in the window in front, which still has
// the focus: its release is that window's, as it would have been without the hold. XTest
// lets go only of a key it pressed itself, so under a server grab the key is pressed for
// this grab (its press comes back here and is dropped), the keyboard let go, the key let
// go for the window in front, and the keyboard held again: no other key comes between.
// The hotkey's own modifiers, let go after its press, are the press's, and a key down
// again already, or a window of the program with the focus, leaves the release to the
// catch.
bool SummonGrab::release_to_window_below(Display* display, const CaughtKey& key) {
  if (!display || !grabbed_ || key.code > 255) return false;
  // The hotkey's own Ctrl and Alt come up in nearly every summon: told apart first, by the
  // key map Xlib keeps, with no round trip and no server grab.
  if (IsModifierKey(XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.code), 0, 0))) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
  platform::x11::grab_server(display);
  const KeyboardNow keyboard = KeyboardNow::read(display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (keyboard.modifier[key.code] != 0 || keyboard.down[key.code] || focus == None ||
      (window_xid_ != None && focus == window_xid_)) {
    platform::x11::ungrab_server(display);
    return false;
  }
  XTestFakeKeyEvent(display, key.code, True, CurrentTime);
  pressed_to_release_.push_back(key.code);
  XUngrabKeyboard(display, CurrentTime);
  grabbed_ = false;
  XTestFakeKeyEvent(display, key.code, False, CurrentTime);
  if (const int result = hold_keyboard(display, CurrentTime); result != GrabSuccess)
    platform::log::warn(kLogTarget, "the keyboard could not be held again after a key let go for the window in front "
                                    "(XGrabKeyboard: " + std::to_string(result) + ")");
  platform::x11::ungrab_server(display);
  return true;
}

void SummonGrab::alarm(Display* display, KeyLine::TimePoint now) {
  // A wait on the page that ran out goes on while the page is slow but working; looked
  // at once for both waits.
  std::optional<bool> working;
  const auto page_works = [&] {
    if (!working) working = page_working();
    return *working;
  };
  if (give_back_by_ && now >= *give_back_by_ && hand_back_mark_ != 0 && page_works()) {
    if (const auto later = KeyCatch::working_page_deadline(hand_back_moved_, now)) give_back_by_ = *later;
  }
  // A press behind the give-back whose own catch ran out: the keys before it go now,
  // unless they wait for a paste (which has a bound of its own): the press acts after it.
  const bool press_waits_for_paste = press_after_give_back_ && pastes_ > 0;
  const bool press_due = press_after_give_back_ && catch_.expired(now) && !press_waits_for_paste;
  if (give_back_by_ && (press_due || now >= *give_back_by_ ||
                        (pastes_ == 0 && hand_back_mark_ == 0 && (!give_back_for_focus_ || focus_left(display)))))
    finish_give_back(display, now, press_due);
  if (catch_.expired(now) && !(press_after_give_back_ && give_back_by_) &&
      !(catch_.awaiting_mark() && page_works() && catch_.page_working(now))) {
    const bool waited = catch_.awaiting_mark();
    std::vector<CaughtKey> keys = catch_.end();
    const std::size_t count = keys.size();
    if (waiting_.empty()) {
      // The window never took the focus: the window in front has it. The keys go to it
      // as keys given back do, once those held among them are up (for a while).
      const bool fresh = !give_back_by_;
      give_back(std::move(keys), now, KeyCatch::kKeyUpLimit);
      if (fresh) give_back_for_focus_ = false;
    } else {
      // The presses act first: the one that hides the window gives the focus back to
      // the window the keys after it are for.
      give_back(std::move(keys), now);
    }
    platform::log::warn(kLogTarget, std::string("the keyboard held for a summon was let go: ") +
                                        (waited ? "the page did not take the hotkey's mark in time"
                                                : "the summoned window did not take the focus in time") +
                                        "; " + std::to_string(count) +
                                        " key event(s) typed meanwhile go to the window in front");
    while (!waiting_.empty()) act_on_next_press();
  }
  arm();
}

// The keys held go to the window in front now, as at the catch's limit, and the presses
// yet to act act once the process runs again.
void SummonGrab::suspend(Display* display) {
  suspending_ = true;
  const KeyboardNow keyboard = KeyboardNow::read(display);
  std::vector<CaughtKey> keys;
  if (give_back_by_) keys = keys_to_give_back(keyboard);
  if (catch_.catching()) std::ranges::move(catch_.end(), std::back_inserter(keys));
  let_go_and_replay(display, std::move(keys), keyboard);
  while (!waiting_.empty()) act_on_next_press();
  suspending_ = false;
  arm();
}

void SummonGrab::give_back(std::vector<CaughtKey> keys, KeyLine::TimePoint now, std::chrono::milliseconds limit) {
  std::ranges::move(keys, std::back_inserter(giving_back_));
  if (!give_back_by_) {
    give_back_by_ = now + limit;
    give_back_for_focus_ = true;
    key_up_grace_ = false;
    last_focus_ = XCB_NONE;
  }
  arm();
}

// Through XCB, whose errors come back with the reply: a window may go while it is
// looked at, and Xlib would hand that error to the process-wide handler.
bool SummonGrab::focus_left(Display* display) {
  xcb_connection_t* c = XGetXCBConnection(display);
  auto* focus_reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (!focus_reply) return false;
  const xcb_window_t focus = focus_reply->focus;
  std::free(focus_reply);
  // Once this window hid, the focus is for a while nowhere, on the root or on a window
  // of the window manager's own: it has left only once it is on a client's window (the
  // one with WM_STATE, or inside it) other than this one.
  const xcb_window_t root = DefaultRootWindow(display);
  auto* atom_reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 8, "WM_STATE"), nullptr);
  const xcb_atom_t wm_state = atom_reply ? atom_reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom_reply);
  if (wm_state == XCB_ATOM_NONE) return false;
  bool client = false;
  for (xcb_window_t w = focus; w != XCB_NONE && w != PointerRoot && w != root;) {
    if (w == window_xid_) return false;
    if (auto* property = xcb_get_property_reply(c, xcb_get_property(c, 0, w, wm_state, XCB_ATOM_ANY, 0, 0), nullptr)) {
      client = client || property->type != XCB_ATOM_NONE;
      std::free(property);
    }
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) break;
    w = tree->parent;
    std::free(tree);
  }
  // Seen twice in a row: the window manager may pass the focus through more than one
  // window before it settles.
  const bool settled = client && focus == last_focus_;
  last_focus_ = client ? focus : XCB_NONE;
  return settled;
}

// The one rule for every key typed again, at the catch's limit as at a give-back: a key
// down now would change what the keys mean (types_as_typed: a modifier they were not
// typed with, the hotkey's Ctrl and Alt above all, or a key of theirs that X would take
// for a repeat). Before the deadline the keys wait for such keys to come up (a person's
// fingers rest on a key for some tens of milliseconds); the look is made under a server
// grab, so no key another client types comes between it and the replay. At the deadline
// (or `due`: a press waits behind them) they wait once more, KeyCatch::kKeyUpLimit, and
// then are left out rather than typed as something else ("x" as Ctrl+Alt+X).
void SummonGrab::finish_give_back(Display* display, KeyLine::TimePoint now, bool due) {
  platform::x11::grab_server(display);
  XSync(display, False);
  line_.drain();
  const KeyboardNow keyboard = KeyboardNow::read(display);
  std::vector<CaughtKey> keys = pending_give_back(keyboard);
  if (!types_as_typed(keys, keyboard)) {
    const bool at_limit = key_up_grace_ ? now >= *give_back_by_ : (due || now >= *give_back_by_);
    if (!at_limit || !key_up_grace_) {
      if (at_limit) {
        key_up_grace_ = true;
        give_back_by_ = now + KeyCatch::kKeyUpLimit;
      }
      platform::x11::ungrab_server(display);
      return;
    }
    platform::log::warn(kLogTarget, "keys typed for the window in front were left out: a key they were not typed "
                                    "with is still held, and would change them (" +
                                        std::to_string(keys.size()) + " key event(s))");
    keys.clear();
  }
  if (hand_back_mark_ != 0) {
    platform::log::warn(kLogTarget, "the popup's page did not hand back in time the keys typed as it closed; those "
                                    "still on their way to it are lost");
  }
  end_give_back();
  // X does not count server grabs: the one taken here goes on, and ends there.
  let_go_and_replay(display, std::move(keys), keyboard);
}

std::vector<CaughtKey> SummonGrab::pending_give_back(const KeyboardNow& keyboard) const {
  std::vector<CaughtKey> keys = handed_back_;
  keys.insert(keys.end(), giving_back_.begin(), giving_back_.end());
  // With a press behind them, the modifiers held across it are its own.
  if (!press_after_give_back_) return keys;
  return typed_before_press(keys, [&](std::uint32_t code) { return code < 256 && keyboard.modifier[code] != 0; });
}

void SummonGrab::end_give_back() {
  key_up_grace_ = false;
  handed_back_.clear();
  giving_back_.clear();
  give_back_by_.reset();
  hand_back_mark_ = 0;
}

std::vector<CaughtKey> SummonGrab::keys_to_give_back(const KeyboardNow& keyboard) {
  std::vector<CaughtKey> keys = pending_give_back(keyboard);
  end_give_back();
  return keys;
}

// Under a server grab: no other client's request (a key typed through XTest, say) comes
// between the end of the hold and the keys typed again, which would put a key typed
// later ahead of them. A press waiting behind the keys keeps the keyboard (taken again
// under the same grab, behind the keys typed again, or not let go at all when there is
// nothing to type) and acts now. `keyboard` is read before anything is let go: a look
// made after would leave a gap for a key of the real keyboard's.
void SummonGrab::let_go_and_replay(Display* display, std::vector<CaughtKey> keys, const KeyboardNow& keyboard) {
  if (!display) return;
  platform::x11::grab_server(display);
  server_held_ = true;
  auto press = std::exchange(press_after_give_back_, {});
  const bool keep = press && catch_.catching() && !suspending_;
  if (!keys.empty() || !keep) {
    std::ranges::move(let_go(display), std::back_inserter(keys));
    replay_keys(display, keys, keyboard);
  }
  // So does a press met while letting go, which takes it for its catch below.
  if (!suspending_ && (keep || !presses_met_letting_go_.empty())) hold_keyboard(display, CurrentTime);
  server_held_ = false;
  platform::x11::ungrab_server(display);
  if (keep) catch_.press_acts(std::chrono::steady_clock::now());
  if (press) press();
  if (const std::vector<CaughtKey> untaken = presses_met_letting_go(display); !untaken.empty()) {
    replay_keys(display, untaken, KeyboardNow::read(display));
  }
}

namespace {

bool modifier_down(const KeyboardNow& keyboard) {
  for (std::size_t code = 0; code < keyboard.down.size(); ++code)
    if (keyboard.down[code] && keyboard.modifier[code] != 0) return true;
  return false;
}

}  // namespace

// A modifier held as the batch goes out is on every key of it: the Ctrl and Alt of a
// hotkey pressed during the paste would make its Ctrl+V the hotkey itself (taken by its
// grab, never reaching the window), and a terminal's Ctrl+Shift+V Ctrl+Alt+Shift+V (ESC
// and 0x16 there). The batch waits for them to come up, looked at under a server grab so
// none goes down between the look and the keys, KeyCatch::kKeyUpLimit at most; the keys
// typed meanwhile are held (the hotkey's press among them waits behind the paste).
void SummonGrab::let_through(const std::function<void(Display*)>& type) {
  const auto until = std::chrono::steady_clock::now() + KeyCatch::kKeyUpLimit;
  while (!line_.locked([&](Display* d) {
    if (!d) {
      type(nullptr);
      return true;
    }
    platform::x11::grab_server(d);
    XSync(d, False);
    const bool wait = modifier_down(KeyboardNow::read(d));
    if (wait && std::chrono::steady_clock::now() < until) {
      platform::x11::ungrab_server(d);
      return false;
    }
    if (wait) platform::log::warn(kLogTarget, "the paste's keys went out with a modifier still held");
    if (!grabbed_) {
      type(d);
    } else {
      line_.drain();
      XUngrabKeyboard(d, CurrentTime);
      XSync(d, False);
      grabbed_ = false;
      type(d);
      if (const int result = hold_keyboard(d, CurrentTime); result != GrabSuccess)
        platform::log::warn(kLogTarget, "the keyboard could not be held again after the paste's keys (XGrabKeyboard: " +
                                            std::to_string(result) + ")");
    }
    platform::x11::ungrab_server(d);
    return true;
  })) {
    std::this_thread::sleep_for(kFocusLook);
  }
}

void SummonGrab::paste_started() {
  line_.locked([&](Display*) {
    ++pastes_;
    if (!give_back_by_) return;
    give_back_by_ = std::max(*give_back_by_, std::chrono::steady_clock::now() + kPasteLimit);
    arm();
  });
}

void SummonGrab::paste_finished() {
  line_.locked([&](Display* d) {
    if (pastes_ > 0) --pastes_;
    // The target has the focus (or, the paste failed, whichever window has it now).
    if (d && pastes_ == 0 && give_back_by_ && hand_back_mark_ == 0) finish_give_back(d, std::chrono::steady_clock::now());
    arm();
  });
}

void SummonGrab::keys_go_back(GtkWindow* window) {
  // What is typed from now on is for the window below.
  if (window && window == summoned_window()) record_.ended();
  std::uint32_t mark = 0;
  line_.locked([&](Display* d) {
    // A press's catch holds the keys already, and an open hand-back takes these too. A
    // press still waiting for the page's mark came after the key that made the page
    // leave (the page told it late): the keys the page got in between were typed before
    // the press, for the window below, and the press acts behind them (mark_reached).
    // A press not yet looked at (decide) was typed after those keys too.
    if (!d || !window || window != window_ || hand_back_mark_ != 0) return;
    if (catch_.catching() && !catch_.awaiting_mark() && !undecided_) return;
    if (const int result = hold_keyboard(d, CurrentTime); result != GrabSuccess) {
      platform::log::warn(kLogTarget, "the keyboard could not be held for the popup's close (XGrabKeyboard: " +
                                          std::to_string(result) + "); keys typed at once may be lost");
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A second close while keys go back already (a pick's, then its copy's notice
    // hiding) keeps those the page handed back so far.
    if (!give_back_by_) handed_back_.clear();
    hand_back_mark_ = mark = catch_.number_mark();
    hand_back_moved_ = now;
    note_page_run_time();
    give_back({}, now);
  });
  if (mark == 0) return;
  remember_xid(window);
  send_mark_now(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME, mark);
}

void SummonGrab::handed_back(GtkWindow* window, std::string_view place, bool down) {
  const std::optional<std::uint32_t> code = key_code_of_place(place);
  if (!code) return;
  line_.locked([&](Display*) {
    if (window != window_ || hand_back_mark_ == 0) return;
    handed_back_.push_back(CaughtKey{down, *code, 0, 0});
    hand_back_moved(std::chrono::steady_clock::now());
  });
}

void SummonGrab::remember_xid(GtkWindow* window) {
  GdkWindow* gdk_window = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  const Window xid = gdk_window ? gdk_x11_window_get_xid(gdk_window) : None;
  line_.locked([&](Display*) { window_xid_ = xid; });
}

void SummonGrab::mark_reached(GtkWindow* window, std::optional<std::uint32_t> mark) {
  if (mark && std::ranges::find(back_marks_, *mark) != back_marks_.end() && record_.holding()) {
    page_back();
    return;
  }
  line_.locked([&](Display*) {
    if (window == window_ && hand_back_mark_ != 0 && mark == hand_back_mark_) {
      // Every key the page got before its close was handed back.
      hand_back_mark_ = 0;
      arm();
      return;
    }
    if (window != window_ || !catch_.reach_mark(mark, std::chrono::steady_clock::now())) return;
    // The limit now counts from here: the summon the press may make gets its own time.
    arm();
    if (give_back_by_ && !waiting_.empty()) {
      // Keys typed before the press are still to go back (keys_go_back): it acts behind
      // them, and its catch is kept for it meanwhile.
      press_after_give_back_ = [this, report = std::move(waiting_.front())] {
        report();
        main_->post([this] { after_press(); });
      };
      waiting_.pop_front();
      return;
    }
    act_on_next_press();
  });
}

void SummonGrab::page_moved(GtkWindow* window) {
  line_.locked([&](Display*) {
    if (window != window_) return;
    const auto now = std::chrono::steady_clock::now();
    if (catch_.page_moved(now)) arm();
    hand_back_moved(now);
  });
}

// A leaving page that is still taking keys (a machine busy with builds took over a
// second a key) is slow, not hung: the keys typed after those it is taking wait for them.
void SummonGrab::hand_back_moved(KeyLine::TimePoint now) {
  if (hand_back_mark_ == 0 || !give_back_by_) return;
  hand_back_moved_ = std::max(hand_back_moved_, now);
  if (now + KeyCatch::kMarkLimit <= *give_back_by_) return;
  give_back_by_ = now + KeyCatch::kMarkLimit;
  arm();
}

void SummonGrab::act_on_next_press() {
  if (waiting_.empty()) return;
  auto report = std::move(waiting_.front());
  waiting_.pop_front();
  report();
  // Posted behind the press's report, so it runs once the press has acted.
  main_->post([this] { after_press(); });
}

void SummonGrab::after_press() {
  GtkWindow* window = summoned_window();
  // The press left the window showing with the focus it had: no focus comes to end
  // the catch, so it ends here. A window shown again since its last focus (a press
  // hid it, the next one showed it) may still read as active, GTK not yet told of the
  // focus leaving with the hide: the window manager's focus that follows ends the catch.
  if (window && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window) &&
      !unfocused_since_shown_)
    focused(window);
}

void SummonGrab::arm() {
  std::optional<KeyLine::TimePoint> when;
  if (catch_.catching()) when = catch_.deadline();
  // Keys to give back wait for the focus to leave the window: looked at every few
  // milliseconds, as X tells no client of another's focus.
  if (give_back_by_) {
    const auto look = std::min(*give_back_by_, std::chrono::steady_clock::now() + kFocusLook);
    when = when ? std::min(*when, look) : look;
  }
  line_.set_alarm(when);
}

std::vector<CaughtKey> SummonGrab::let_go(Display* display) {
  if (!grabbed_ || !display) return {};
  releasing_ = true;
  // The keys X has for the grab so far are read first, under a server grab (unless the
  // caller holds one, and ends the hold itself), so no key another client types comes
  // between that look and the end of the hold: a press among them keeps the keyboard
  // held, or the keys typed after it would reach the window the grab ends for.
  const bool own_server_grab = !server_held_;
  if (own_server_grab) platform::x11::grab_server(display);
  XSync(display, False);
  line_.drain();
  if (!own_server_grab || presses_met_letting_go_.empty()) {
    grabbed_ = false;
    XUngrabKeyboard(display, CurrentTime);
    // Every key X reported before it saw the grab end is read now, in order.
    XSync(display, False);
    line_.drain();
  }
  if (own_server_grab) {
    platform::x11::ungrab_server(display);
  }
  releasing_ = false;
  return std::exchange(late_, {});
}

void SummonGrab::send_mark(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const {
  GdkEvent* event = mark_event(window, time, mark);
  gdk_display_put_event(gdk_display_, event);
  gdk_event_free(event);
}

GdkEvent* SummonGrab::mark_event(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  GdkEventKey& k = event->key;
  k.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  k.send_event = FALSE;
  k.time = time;
  k.keyval = gdk_unicode_to_keyval(KeyCatch::mark_character(mark));
  k.string = g_strdup("");
  set_keyboard(event);
  return event;
}

// The keys typed before the mark came on GDK's connection, and the main loop may not
// have read them all yet: a press came on the line's, and the hold of a leaving page
// begins whatever GDK has read. A mark put in GDK's queue now would overtake them (an
// Escape just before the press would reach the page after the mark, and the press would
// hide the window the Escape was hiding anyway, sending the keys after it to the window
// below). A round trip on GDK's connection brings every event X sent it so far into
// Xlib's queue; the keys among them for `window`, then the mark, go to the page at once:
// GTK hands a hidden window's keys to its page only once the window shows again, and
// a leaving page's hide is about to follow.
void SummonGrab::send_mark_now(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const {
  deliver_keys_now(window);
  GdkEvent* event = mark_event(window, time, mark);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void SummonGrab::deliver_keys_now(GdkWindow* window) const {
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_), False);
  std::vector<GdkEvent*> events;
  while (GdkEvent* event = gdk_display_get_event(gdk_display_)) events.push_back(event);
  for (GdkEvent* event : events) {
    const bool key = (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) && event->key.window == window;
    if (key)
      gtk_main_do_event(event);
    else
      gdk_display_put_event(gdk_display_, event);
    gdk_event_free(event);
  }
}

void SummonGrab::focused(GtkWindow* window) {
  if (window == summoned_window()) unfocused_since_shown_ = false;
  std::vector<CaughtKey> keys;
  std::uint32_t mark = 0;
  line_.locked([&](Display* d) {
    if (window != window_) return;
    // Keys that were to go back to the window in front: it is this one again.
    if (give_back_by_ && !catch_.catching()) {
      keys = keys_to_give_back(KeyboardNow::read(d));
      std::ranges::move(let_go(d), std::back_inserter(keys));
    }
    if (!catch_.catching() || catch_.awaiting_mark()) {
      std::ranges::move(presses_met_letting_go(d), std::back_inserter(keys));
      arm();
      return;
    }
    std::ranges::move(catch_.hand_over(), std::back_inserter(keys));
    // Keys X reported before it saw the grab end follow these; every later key goes
    // to the window itself.
    if (!catch_.catching()) std::ranges::move(let_go(d), std::back_inserter(keys));
    // A press typed among them waits for the page to have handled them.
    if (catch_.awaiting_mark()) {
      mark = catch_.mark_sent(std::chrono::steady_clock::now());
      note_page_run_time();
    }
    // Keys no catch took after a press met while letting go (the keyboard could not be
    // held again) reach this window, which has the focus, as they would have.
    std::ranges::move(presses_met_letting_go(d), std::back_inserter(keys));
    arm();
  });
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  put_keys(gdk_window, keys);
  if (mark != 0) send_mark(gdk_window, keys.empty() ? GDK_CURRENT_TIME : keys.back().time, mark);
}

void SummonGrab::put_keys(GdkWindow* window, const std::vector<CaughtKey>& keys) const {
  for (const CaughtKey& key : keys) {
    XKeyEvent x{};
    x.type = key.press ? KeyPress : KeyRelease;
    x.keycode = key.code;
    x.state = key.state;
    x.time = key.time;
    GdkEvent* event = gdk_event_new(key.press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    translate(x, window, event);
    gdk_display_put_event(gdk_display_, event);
    gdk_event_free(event);
  }
}

GtkWindow* SummonGrab::summoned_window() {
  return line_.locked([&](Display*) { return window_; });
}

void SummonGrab::on_gone(GtkWidget* widget, gpointer self) {
  auto* me = static_cast<SummonGrab*>(self);
  const bool destroyed = gtk_widget_in_destruction(widget);
  me->record_.ended();
  if (!destroyed) me->remember_xid(GTK_WINDOW(widget));
  me->line_.locked([&](Display*) {
    // A press not yet looked at did not hide the window: it acts on what it finds; nor
    // did one waiting behind keys to give back.
    if (!destroyed && (me->undecided_ || me->press_after_give_back_)) return;
    if (!destroyed && me->catch_.outlasts_hide()) {
      // The page's own hide, asked for by a key typed before a press yet to act: the
      // press may summon the window again. With its mark on the way it acts when the
      // page reaches it; otherwise the keys before it go nowhere and it acts now.
      if (me->catch_.press_acts_on_hide(std::chrono::steady_clock::now())) {
        me->arm();
        me->act_on_next_press();
      }
      return;
    }
    // Typed after the press that hid the window (or the page's own hide), the keys are
    // for the window that gets the focus back.
    if (me->catch_.catching()) me->give_back(me->catch_.end(), std::chrono::steady_clock::now());
    while (!me->waiting_.empty()) me->act_on_next_press();
    if (destroyed) {
      if (auto press = std::exchange(me->press_after_give_back_, {})) press();
    }
    if (destroyed) me->window_ = nullptr;
  });
  if (destroyed) {
    me->view_ = nullptr;
    me->shown_.disconnect();
    me->hidden_.disconnect();
    me->destroyed_.disconnect();
  }
}

void SummonGrab::translate(const XKeyEvent& key, GdkWindow* window, GdkEvent* event) const {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_);
  GdkEventKey& k = event->key;
  k.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  k.send_event = FALSE;
  k.time = static_cast<guint32>(key.time);
  k.hardware_keycode = static_cast<guint16>(key.keycode);
  k.group = static_cast<guint8>(gdk_x11_keymap_get_group_for_state(keymap, key.state));
  auto state = static_cast<GdkModifierType>(key.state);
  guint keyval = GDK_KEY_VoidSymbol;
  gdk_keymap_translate_keyboard_state(keymap, key.keycode, state, k.group, &keyval, nullptr, nullptr, nullptr);
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  k.state = state;
  k.keyval = keyval;
  k.is_modifier = gdk_x11_keymap_key_is_modifier(keymap, key.keycode) ? 1 : 0;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c != 0 && !(state & GDK_CONTROL_MASK)) {
    k.string = g_ucs4_to_utf8(&c, 1, nullptr, nullptr, nullptr);
    k.length = k.string ? static_cast<gint>(std::strlen(k.string)) : 0;
  } else {
    k.string = g_strdup("");
    k.length = 0;
  }
  set_keyboard(event);
}

void SummonGrab::set_keyboard(GdkEvent* event) const {
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_)) {
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) {
      gdk_event_set_device(event, keyboard);
      gdk_event_set_source_device(event, keyboard);
    }
  }
}

}  // namespace vellumo::shell::gtk
