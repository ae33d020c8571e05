#pragma once
// Keys typed at once after the summoning hotkey, kept from the window below. The
// hotkey's press arrives under its own passive grab, which X ends as soon as the key
// is let go, while the window manager gives the summoned window the focus only some
// tens of milliseconds later: keys typed in between would go to the window that still
// has the focus. At the press, on the hotkey's own line (KeyLine: its X connection and
// thread), the keyboard is held here with an active grab on the root window (taken
// during the passive one, on the same connection and with the press's time, it replaces
// it without a gap); every key X reports meanwhile is kept in a KeyCatch, and once the
// window has the focus the grab is let go and the keys are put in GDK's queue for that
// window, ahead of every key typed later, which X now sends to the window itself. A
// key held since before the press and let go meanwhile went down in the window below,
// and is let go there (release_to_window_below).
//
// Nothing of this waits for the main loop: the line's thread takes the press, the grab
// and the keys, and at the catch's limit lets the keyboard go and types the keys it
// kept again through XTest, for the window in front, in order. A main loop that is busy
// for seconds holds the keyboard no longer than the limit, and loses no key. Stopped by
// its terminal (SIGTSTP), the line lets go of the keyboard first (KeyLine). A process
// stopped as a whole without warning (SIGSTOP, a debugger) stops the line's thread too: stopped at a
// press, the keyboard stays frozen (the hotkey's grab is synchronous, and only that
// thread thaws it) until the process runs again or ends; stopped during a catch, the
// summon's grab stays as long. An asynchronous hotkey grab would give the keyboard back
// at the hotkey's release even then, but the keys typed before the thread took the
// press would go to the window below, the fault this catch exists to mend.
//
// The grab never outlives its reason: it ends when the window takes the focus, when it
// is hidden or destroyed (its own signals tell), with this object, and KeyCatch::kLimit
// after the press.
//
// A press over the window while it shows and has the focus waits for the window's page
// before it is reported: GTK hands keys to WebKit as X delivers them, and WebKit passes
// them to the page one at a time, so an Escape typed just before the press may not have
// reached the page yet. A mark, a key press no keyboard makes (a character of Unicode's
// private use area that names the mark: KeyCatch::mark_character), goes to the window
// behind those keys; the page takes it and says which it took (mark_reached), and only then
// is the press reported, when the page's own hide, if it asked for one, is done: the
// press then summons the window again. Meanwhile the keyboard is held as for a summon,
// so the keys typed after the press go to that summon, or nowhere when the press hides
// the window. A press typed among the keys caught for a summon waits the same way: once
// the window has the focus, the keys before it are handed over, the mark follows them,
// and the keys after it wait for what the press does. A page that does not reach the
// mark within KeyCatch::kMarkLimit is looked at (PageProcess, WebKit's responsiveness):
// one slow but working is waited for up to KeyCatch::kSlowPageLimit; one stopped,
// blocked or crashed is not.
//
// A page whose process ends during a summon is loaded again in a new one, and the keys
// the old page had went with it. The keys the window gets while it shows are recorded
// (KeyRecord) as GTK hands them to it, ahead of the page's view; from the page's end on
// they are held there, and once the new page has loaded and taken a mark (WebKit tells
// the load done before the page takes keys) the record goes to it through GDK's queue as
// the caught keys do. A press over a page that is down waits for no mark.
//
// A pick that pastes is a close too: its page asks for the keys typed from the pick on
// to go back (keys_go_back) before it sends the paste, and the paste says when it starts
// and ends (paste_started, paste_finished). The keys wait for its end, not for the
// focus, kPasteLimit at most, so they reach the window below behind the paste's own and
// once it has the text. The paste's keys would be handed to this hold by X: they pass it
// (let_through) under a server grab, typed on the line's own connection, so no key typed
// meanwhile comes between. A press of the hotkey meanwhile waits behind them, as
// behind any keys given back, and summons the popup once the paste is done.
//
// Its state is guarded by the line's lock: the line's thread calls the catcher's
// functions with it held, the main thread's entry points take it.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/owners.hpp"
#include "platform/x11/xtest_keyboard.hpp"
#include "shell/gtk/key_replay.hpp"
#include "shell/gtk/page_process.hpp"
#include "shell/gtk/x11_hotkeys.hpp"
#include "shell/key_catch.hpp"
#include "shell/key_record.hpp"

namespace vellumo::shell::gtk {

class SummonGrab final : private X11Hotkeys::Catcher, private platform::x11::KeyboardHold {
 public:
  // Main thread: takes the hotkeys' presses until it goes.
  SummonGrab(GdkDisplay* display, X11Hotkeys& hotkeys, std::shared_ptr<MainThread> main);
  // Lets the keyboard go.
  ~SummonGrab() override;
  SummonGrab(const SummonGrab&) = delete;
  SummonGrab& operator=(const SummonGrab&) = delete;

  // How often keys waiting to be given back look whether the focus has moved on.
  static constexpr std::chrono::milliseconds kFocusLook{10};

  // Main thread: the window the hotkey summons and its page's view, once it is built.
  // Without one, a press is reported and no key is held.
  void set_window(GtkWindow* window, WebKitWebView* view);
  // Main thread: `window` took the focus: the keys caught for it go to it, and the grab
  // ends, unless a press was typed among them (then the mark follows the keys before
  // that press).
  void focused(GtkWindow* window);
  // Main thread: the page of `window` took mark number `mark` (nullopt: it did not say
  // which): a press waiting for that mark is reported.
  void mark_reached(GtkWindow* window, std::optional<std::uint32_t> mark);
  // Main thread: the page of `window` took a key: a press waiting for its mark waits on.
  void page_moved(GtkWindow* window);
  // Main thread: the page of `window` is leaving (it asked to be hidden). The window
  // keeps the focus a while; the keys typed from now on are held here, and the page
  // hands back those it still gets (handed_back), up to a mark sent behind them. All go,
  // in order, to the window that gets the focus back, once it has it and the page has
  // reached the mark, or kLimit from now at the latest, counted again from each key the
  // page takes or hands back meanwhile.
  void keys_go_back(GtkWindow* window);
  // Main thread: a key the page of `window` got while leaving, named by its place on
  // the keyboard (KeyboardEvent.code).
  void handed_back(GtkWindow* window, std::string_view place, bool down);
  // Main thread: the page of `window` called the program's command `name`; one that
  // changes something starts the record of the summon's keys again (KeyRecord).
  void command_called(GtkWindow* window, std::string_view name);

  // A pick is a close: its page asks for the keys typed from then on to go back
  // (keys_go_back), and a paste into the window below types its own keys first. Main
  // thread: a paste goes ahead: keys waiting to be given back wait for it too, for
  // kPasteLimit at most. The paste's keys pass the hold (let_through).
  void paste_started();
  // Any thread: the paste typed its keys and the window took the text, or it types no
  // more: the keys waiting for it go to the window that has the focus now.
  void paste_finished();
  // A paste's keys go out 160 ms after it started, Enter after the target has fetched
  // the text (2 s at most after them): the keys typed after a pick wait no longer.
  static constexpr std::chrono::milliseconds kPasteLimit{3000};

 private:
  // The window summoned, read under the line's lock.
  GtkWindow* summoned_window();
  // On the line's thread (or a thread draining it), with the line's lock held.
  void press(Display* display, std::uint32_t time, std::function<void()> report) override;
  // With the line's lock held: the keyboard is held for a summoning press at X time
  // `time`, and its catch begins; the press is looked at once the keys still to be
  // given back are (decide).
  void take_keyboard_for(Display* display, std::uint32_t time, std::function<void()> report);
  // With the line's lock held: the keyboard held for the program from X time `time`,
  // unless it is held already; X's answer (GrabSuccess when held).
  int hold_keyboard(Display* display, std::uint32_t time);
  // With the line's lock held, once the keyboard was let go: the presses met meanwhile
  // act, in order, each with the keys typed after it in its catch; the keys no catch
  // took (the keyboard could not be held again), in order.
  [[nodiscard]] std::vector<CaughtKey> presses_met_letting_go(Display* display);
  void key(Display* display, const XKeyEvent& key) override;
  // With the line's lock held, while catching: `key` lets go of a key that went down in
  // the window in front before the press; true when it was let go there.
  bool release_to_window_below(Display* display, const CaughtKey& key);
  void alarm(Display* display, KeyLine::TimePoint now) override;
  void suspend(Display* display) override;
  // On a paste worker's thread: a batch of keys typed for the window with the focus
  // passes the hold. Under a server grab the keyboard is let go, the batch typed and the
  // keyboard held again: keys typed meanwhile are held behind the batch. The batch is
  // typed on the line's connection: a request of another waits for the end of the grab,
  // and a round trip there under it would never end (every program's input frozen).
  void let_through(const std::function<void(Display*)>& type) override;

  // Main thread: what a press that began a catch means, once the window's state is
  // known: the catch `serial`, begun at X time `time`.
  void decide(std::uint64_t serial, std::uint32_t time, std::function<void()> report);
  // Any thread: what looks at that press on the main thread (decide), when called.
  std::function<void()> look_later(std::uint64_t serial, std::uint32_t time, std::function<void()> report);
  // Main thread, after a press that waited has acted: a window it left showing with the
  // focus takes the keys caught meanwhile.
  void after_press();
  // Main thread: the page's process ended, or a new page was loaded: a press waiting
  // for a mark the old page was to answer acts now.
  static void on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_page_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // Main thread: WebKit counts the page's process responsive again, or no longer.
  static void on_responsive(WebKitWebView* view, GParamSpec*, gpointer self);
  void page_lost();
  // Main thread: the window was hidden or is being destroyed.
  static void on_gone(GtkWidget*, gpointer self);
  // Main thread: a key event for the window; the hotkey's own repeats and release
  // (X11Hotkeys::hotkeys_own) go no further. Every other key is recorded for the
  // summon (KeyRecord), and held while its page is down.
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  // Main thread: the window shows: the record of its keys begins.
  static void on_shown(GtkWidget*, gpointer self);
  // Main thread, while keys are held for a page that ended: every KeyCatch::kWorkingLook
  // a mark goes to the page loaded again, until it takes one (page_back); at
  // KeyRecord::kBackLimit the page is given up, and the window closed, unless it is
  // still loading, or loaded and responsive (page_coming_back).
  static gboolean on_back_look(gpointer self);
  void send_back_mark();
  // Main thread, while keys are held for a page that ended: whether its new page is
  // loading, or loaded and its process counted responsive by WebKit (a page hung in its
  // scripts is not, after a few seconds).
  bool page_coming_back();
  // Main thread: the page, loaded again after its process ended, takes keys: the keys
  // recorded and held go to it, in order.
  void page_back();

  // With the line's lock held: `keys` go back to the window that gets the focus once
  // this window has lost it (it hid), typed again once the focus has left it, or
  // `limit` from `now` at the latest; the keyboard stays held until then, and keys typed
  // meanwhile follow them.
  void give_back(std::vector<CaughtKey> keys, KeyLine::TimePoint now,
                 std::chrono::milliseconds limit = KeyCatch::kLimit);
  // With the line's lock held: whether X's keyboard focus is on a window, and not on
  // this one.
  bool focus_left(Display* display);
  // With the line's lock held: the keys waiting go to the window in front, unless a key
  // down would change them (types_as_typed): then they wait for it to come up, up to the
  // deadline (or at once when `due`) and KeyCatch::kKeyUpLimit more, and are left out.
  void finish_give_back(Display* display, KeyLine::TimePoint now, bool due = false);
  // With the line's lock held: the keys waiting to be given back, in the order typed
  // (those the page handed back first), without the press's own keys when a press
  // waits behind them (typed_before_press, with the modifiers of `keyboard`).
  std::vector<CaughtKey> pending_give_back(const KeyboardNow& keyboard) const;
  // With the line's lock held: the give-back ends.
  void end_give_back();
  // With the line's lock held: the leaving page took or handed back a key at `now`: the
  // keys given back wait for the rest kMarkLimit from now at the earliest.
  void hand_back_moved(KeyLine::TimePoint now);
  // With the line's lock held: a mark was sent: the page's run time from now on tells
  // whether it is working (page_working).
  void note_page_run_time();
  // With the line's lock held, at the end of a wait on the page: whether its process ran
  // since a mark was sent or it was looked at last, and WebKit still counts it
  // responsive (KeyCatch::kSlowPageLimit).
  bool page_working();
  // With the line's lock held: the keys waiting to be given back, in the order typed
  // (those the page handed back first); the give-back ends.
  std::vector<CaughtKey> keys_to_give_back(const KeyboardNow& keyboard);
  // Main thread: notes the X window of `window` for focus_left.
  void remember_xid(GtkWindow* window);
  // With the line's lock held: ends the grab and gives back the keys X reported before
  // it saw the grab end, up to a press met meanwhile (presses_met_letting_go), which
  // keeps the keyboard held unless the caller holds a server grab.
  std::vector<CaughtKey> let_go(Display* display);
  // With the line's lock held: lets go, and types `keys` and those let_go gave again, with
  // nothing typed meanwhile coming between; `keyboard` as read before.
  void let_go_and_replay(Display* display, std::vector<CaughtKey> keys, const KeyboardNow& keyboard);
  // With the line's lock held: the line's alarm at the catch's deadline, or none.
  void arm();
  // With the line's lock held: reports the first press yet to act.
  void act_on_next_press();

  // Main thread.
  // Gives a key event made here the keyboard as its device, as X's own have.
  void set_keyboard(GdkEvent* event) const;
  // Mark number `mark`: a key press for `window` of the key value of its character,
  // with no key code, so the page names no place on the keyboard for it.
  GdkEvent* mark_event(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const;
  // Hands the keys X has sent for `window` so far to it now.
  void deliver_keys_now(GdkWindow* window) const;
  // Hands the keys X has sent for `window` so far and then the mark to its page now.
  void send_mark_now(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const;
  // Puts the mark in GDK's queue for `window`, behind every key already handed to it.
  void send_mark(GdkWindow* window, std::uint32_t time, std::uint32_t mark) const;
  // Puts `keys` in GDK's queue for `window`, in order.
  void put_keys(GdkWindow* window, const std::vector<CaughtKey>& keys) const;
  // Fills `event` as a key event of `window` for the X key event `key`.
  void translate(const XKeyEvent& key, GdkWindow* window, GdkEvent* event) const;

  GdkDisplay* gdk_display_;
  X11Hotkeys& hotkeys_;
  KeyLine& line_;
  std::shared_ptr<MainThread> main_;
  SignalConnection shown_, hidden_, destroyed_, key_pressed_, key_released_, page_ended_, page_loaded_,
      responsiveness_;  // main thread
  // Main thread: the keys of the summon, and while they are held for a page that ended,
  // the look at it (on_back_look), whether it has loaded again, and the marks sent to it.
  KeyRecord record_;
  // Main thread: the window was shown and has not taken the focus since.
  bool unfocused_since_shown_ = false;
  guint back_look_ = 0;
  WebKitWebView* view_ = nullptr;  // the window's page's view, while set
  bool page_loaded_again_ = false;
  std::vector<std::uint32_t> back_marks_;

  // Under the line's lock.
  GtkWindow* window_ = nullptr;  // read on the line only as "is there one"
  KeyCatch catch_;
  std::uint64_t serial_ = 0;  // of the catch begun last
  bool grabbed_ = false;
  bool releasing_ = false;        // the grab is ending: keys X still reports go to late_
  bool server_held_ = false;      // let_go_and_replay holds a server grab
  std::vector<CaughtKey> late_;
  // Keys pressed for the grab only, to be let go for the window in front: their presses
  // come back to key() and go no further.
  std::vector<std::uint32_t> pressed_to_release_;
  std::vector<CaughtKey> giving_back_;
  std::optional<KeyLine::TimePoint> give_back_by_;  // while keys wait to be given back
  bool give_back_for_focus_ = true;  // they wait for the focus to leave this window
  bool key_up_grace_ = false;        // past their deadline, they wait for held keys to come up
  int pastes_ = 0;                   // pastes started and not finished
  bool suspending_ = false;          // the process is about to stop: no catch begins
  // A press typed behind keys still to be given back: looked at once they are.
  std::function<void()> press_after_give_back_;
  // Presses met while the keyboard is let go, each with the number of keys X reported
  // after the first of them before it (after_presses_met_), and those keys: typed
  // after a press, they are its catch's, not the window's the grab ends for.
  std::vector<std::pair<std::size_t, std::function<void()>>> presses_met_letting_go_;
  std::vector<CaughtKey> after_presses_met_;
  // While the leaving page hands back keys (keys_go_back): the mark that follows them.
  std::uint32_t hand_back_mark_ = 0;
  std::vector<CaughtKey> handed_back_;  // typed before giving_back_
  KeyLine::TimePoint hand_back_moved_{};  // the hand-back's mark sent, or a key the page took since
  PageProcess page_process_;
  std::optional<std::uint64_t> page_run_time_;  // at the last mark sent or look
  bool page_responsive_ = true;                 // as WebKit last said
  Window window_xid_ = None;
  Window last_focus_ = None;  // the client window focus_left saw the focus on last
  bool undecided_ = false;    // the press that began the catch is yet to be looked at (decide)
  std::deque<std::function<void()>> waiting_;  // the reports of presses yet to act, in order
};

}  // namespace vellumo::shell::gtk
