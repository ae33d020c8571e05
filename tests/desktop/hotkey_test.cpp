// The X11 hotkey service: grabs, presses and releases sent through XTest, and a
// combination another client holds.
#include <gtest/gtest.h>

// After GoogleTest, whose headers Xlib's macros (None, Bool) would break.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "desktop/shell_fixture.hpp"
#include "shell/gtk/hotkey_keys.hpp"
#include "shell/gtk/x11_hotkeys.hpp"
#include "shell/key_catch.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::testing {
namespace {

using shell::HotkeyState;

shell::Hotkey hotkey(std::string_view text) { return *shell::parse_hotkey_text(text); }

class Hotkeys : public ShellTest {
 protected:
  struct Seen {
    shell::Hotkey hotkey;
    HotkeyState state;
    bool on_main_thread;
  };

  void SetUp() override {
    ShellTest::SetUp();
    if (!shell_) return;
    main_thread_ = std::this_thread::get_id();
    shell_->hotkeys().set_handler([this](const shell::Hotkey& hotkey, HotkeyState state) {
      std::lock_guard lock(mutex_);
      seen_.push_back({hotkey, state, std::this_thread::get_id() == main_thread_});
    });
  }

  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Reports of `state`, of every hotkey or of the one written as `text`.
  std::size_t count(HotkeyState state, std::string_view text = {}) {
    std::size_t n = 0;
    for (const auto& s : seen()) n += s.state == state && (text.empty() || s.hotkey == hotkey(text));
    return n;
  }

  // How long after `since` another client first gets the keyboard: it asks every few
  // milliseconds, for at most 10 s, running the shell's loop in between when `pump`.
  std::optional<std::chrono::milliseconds> keyboard_free_after(std::chrono::steady_clock::time_point since, bool pump) {
    XInspector other;
    Display* d = other.display();
    while (std::chrono::steady_clock::now() - since < std::chrono::seconds(10)) {
      if (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
        const auto free = std::chrono::steady_clock::now();
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return std::chrono::duration_cast<std::chrono::milliseconds>(free - since);
      }
      if (pump)
        shell_->pump_events(std::chrono::milliseconds(5));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // Makes the popup's probe page record the keys it gets (keysSeen) and, unless
  // `silent`, answer the shell's marks as the real popup page does.
  void keys_seen_by_the_popup(bool silent = false) {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(evaluate(*shell_, web_view("popup"),
                         std::string("(() => { window.keysSeen = []; const silent = ") +
                             (silent ? "true" : "false") +
                             ";"
                             " addEventListener('keydown', (e) => { const mark = e.key.charCodeAt(0) - 0xe000;"
                             " if (e.code !== 'Unidentified' || e.key.length !== 1 || mark < 1) return;"
                             " e.stopImmediatePropagation(); if (!silent)"
                             " window.__VELLUMO_IPC__.invoke('plugin:window|key_mark_reached', { mark }); }, true);"
                             " for (const type of ['keydown', 'keyup'])"
                             " addEventListener(type, (e) => keysSeen.push(type + ' ' + e.key)); return 1; })()"));
  }

  void show_popup_with_focus() {
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused("popup").value_or(false); }));
    ASSERT_TRUE(settle());
  }

  // The text client in front with the popup shown over it, and the hotkey set to hide
  // the popup; the page answers the shell's marks unless `silent`.
  void hotkey_hides_the_popup_over(HelperProcess& client, bool silent = false) {
    ASSERT_NO_FATAL_FAILURE(keys_seen_by_the_popup(silent));
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    const auto id = client.wait_for("WINDOW ", std::chrono::seconds(60));
    ASSERT_TRUE(id);
    xdotool({"windowactivate", "--sync", *id});
    ASSERT_NO_FATAL_FAILURE(show_popup_with_focus());
    shell_->hotkeys().set_handler([&](const shell::Hotkey&, HotkeyState state) {
      if (state == HotkeyState::Pressed) (void)shell_->hide("popup");
    });
  }

  // The keys the text client reports, running the shell's loop meanwhile, until `count`
  // came or 30 s passed.
  std::vector<std::string> client_keys(HelperProcess& client, std::size_t count) {
    std::vector<std::string> keys;
    pump_until([&] {
          while (auto line = client.read_line(std::chrono::milliseconds(1)))
            if (line->starts_with("KEY ")) keys.push_back(line->substr(4));
          return keys.size() >= count;
        },
        std::chrono::seconds(30));
    return keys;
  }
  std::string popup_keys_seen(const std::string& filter = "true") {
    return evaluate(*shell_, web_view("popup"), "keysSeen.filter((k) => " + filter + ").join(',')").value_or("(none)");
  }

  // Registers Ctrl+Alt+V and puts the text client in front, with the focus.
  void hotkey_over_the_client(HelperProcess& client) {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    const auto id = client.wait_for("WINDOW ", std::chrono::seconds(60));
    ASSERT_TRUE(id);
    xdotool({"windowactivate", "--sync", *id});
    ASSERT_TRUE(client.wait_for("FOCUS", std::chrono::seconds(60)));
  }

  static void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(XvfbSession::run(args), 0);
  }

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

TEST_F(Hotkeys, PressOnTheMainThreadThenReleaseFromTheWatcher) {
  run_shell({}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    EXPECT_TRUE(shell_->hotkeys().is_registered(hotkey("ctrl+alt+v")));
    xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released) == 1; }));
    const auto s = seen();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].state, HotkeyState::Pressed);
    EXPECT_TRUE(s[0].on_main_thread);
    EXPECT_EQ(s[1].state, HotkeyState::Released);
    EXPECT_FALSE(s[1].on_main_thread);
  });
}

// Held down, the key reports one press however often it repeats; letting go reports
// the release.
TEST_F(Hotkeys, HeldKeyIsOnePress) {
  run_shell({}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+b")));
    // A held key repeats from its first millisecond on: it has repeated long before
    // the other combination below is pressed.
    XInspector x;
    unsigned int delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(x.display(), XkbUseCoreKbd, &delay, &interval));
    ASSERT_TRUE(XkbSetAutoRepeatRate(x.display(), XkbUseCoreKbd, 1, 20));
    XSync(x.display(), False);
    xdotool({"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Pressed, "ctrl+alt+v") >= 1; }));
    // A press of the other combination comes after those repeats: once it is reported,
    // they have been handled.
    xdotool({"key", "b"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released, "ctrl+alt+b") == 1; }));
    EXPECT_EQ(count(HotkeyState::Pressed, "ctrl+alt+v"), 1u);
    EXPECT_EQ(count(HotkeyState::Released, "ctrl+alt+v"), 0u);
    xdotool({"keyup", "v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released, "ctrl+alt+v") == 1; }));
    xdotool({"keyup", "ctrl+alt"});
    EXPECT_EQ(count(HotkeyState::Pressed, "ctrl+alt+v"), 1u);
    XkbSetAutoRepeatRate(x.display(), XkbUseCoreKbd, delay, interval);
    XSync(x.display(), False);
  });
}

// Pressed twice with no pause (a person closing and summoning again at once), the
// hotkey reports two presses: the second came after a release, so it is no repeat,
// however soon the release watcher looks.
TEST_F(Hotkeys, TwoPressesBackToBackAreTwoPresses) {
  run_shell({}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "ctrl+alt+v"});
    EXPECT_TRUE(pump_until([&] { return count(HotkeyState::Pressed, "ctrl+alt+v") == 2; }));
    EXPECT_TRUE(pump_until([&] { return count(HotkeyState::Released, "ctrl+alt+v") >= 1; }));
  });
}

// The summon's own grab ends when the summoned window takes the focus, often before the
// hotkey is let go: the release then goes to that window, and a press right after it
// is a new one, not a repeat, however soon it comes after the release.
TEST_F(Hotkeys, LetGoInTheSummonedWindowThenPressedAtOnceIsASecondPress) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    shell_->hotkeys().set_handler([&](const shell::Hotkey& h, HotkeyState state) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({h, state, true});
      }
      if (state == HotkeyState::Pressed && count(HotkeyState::Pressed) == 1) {
        (void)shell_->show("popup");
        (void)shell_->set_focus("popup");
      }
    });
    xdotool({"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused("popup").value_or(false); }));
    ASSERT_TRUE(settle());
    // One run, so the release watcher's next look falls after both.
    xdotool({"keyup", "--delay", "0", "v", "key", "--delay", "0", "ctrl+alt+v", "keyup", "ctrl+alt"});
    EXPECT_TRUE(pump_until([&] { return count(HotkeyState::Pressed) == 2; }));
  });
}

// Let go and pressed again before the release watcher looked: the watcher finds the key
// down and never sees the first release, which the line did see. Each press still
// follows the release of the one before (the program tells a press that hides the popup
// from the key held on after a summon by it).
TEST_F(Hotkeys, PressedAgainBeforeTheWatcherLookedTheFirstReleaseIsReportedBeforeTheSecondPress) {
  run_shell({}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    // One run while the loop waits: the first press's watch starts with the key down again.
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Pressed) == 2; }));
    xdotool({"keyup", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released) == 2; }));
    std::vector<HotkeyState> states;
    for (const auto& s : seen()) states.push_back(s.state);
    EXPECT_EQ(states, (std::vector<HotkeyState>{HotkeyState::Pressed, HotkeyState::Released, HotkeyState::Pressed,
                                                HotkeyState::Released}));
  });
}

// The release watcher polls on a connection of its own and can see the hotkey's key let go
// before the line has taken that release. The release is still the hotkey's: held for a
// summon the window never took, with Ctrl and Alt still down, it makes no second press.
TEST_F(Hotkeys, ItsKeySeenUpByTheWatcherFirstIsStillLetGoAsTheHotkeys) {
  using namespace std::chrono_literals;
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_over_the_client(client));
    auto* hotkeys = dynamic_cast<shell::gtk::X11Hotkeys*>(&shell_->hotkeys());
    ASSERT_NE(hotkeys, nullptr);
    // Nothing shows for the press: the catch runs to its limit.
    xdotool({"keydown", "--delay", "0", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Pressed) == 1; }));
    // The line waits while the watcher sees the key come up, then takes the release with
    // Ctrl and Alt still down.
    bool watcher_saw_it = false;
    hotkeys->line().locked([&](Display* line) {
      xdotool({"keyup", "v"});
      for (auto until = std::chrono::steady_clock::now() + 30s;
           !(watcher_saw_it = count(HotkeyState::Released) == 1) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
      XSync(line, False);
      hotkeys->line().drain();
    });
    ASSERT_TRUE(watcher_saw_it);
    xdotool({"keyup", "ctrl+alt"});
    xdotool({"key", "x"});
    ASSERT_EQ(client_keys(client, 1), std::vector<std::string>{"x"});
    // Another hotkey's press, reported after any press the line took before it.
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+w")));
    xdotool({"key", "ctrl+alt+w"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Pressed, "ctrl+alt+w") == 1; }));
    EXPECT_EQ(count(HotkeyState::Pressed, "ctrl+alt+v"), 1u);
  });
}

// NumLock or CapsLock being on does not hide the combination.
TEST_F(Hotkeys, LockKeysDoNotMatter) {
  run_shell({}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+shift+F8")));
    std::size_t presses = 0;
    for (const char* lock : {"Num_Lock", "Caps_Lock", "Num_Lock"}) {
      xdotool({"key", lock});
      xdotool({"key", "ctrl+shift+F8"});
      ++presses;
      ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released) == presses; })) << lock;
    }
    xdotool({"key", "Caps_Lock"});
  });
}

// The hotkey's own keyboard grab, from press to release, is no focus change of the
// focused popup; hiding the popup while the grab is held is one.
TEST_F(Hotkeys, ItsOwnGrabIsNoFocusChange) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused("popup").value_or(false); }));
    ASSERT_TRUE(settle());
    events_.clear();

    xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Released) == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(events_.empty()) << events_.size() << " window events, the first: focused=" << events_[0].focused;
    EXPECT_EQ(shell_->is_focused("popup"), true);

    // The second press hides the popup while the key is still down.
    shell_->hotkeys().set_handler([&](const shell::Hotkey&, HotkeyState state) {
      if (state == HotkeyState::Pressed) (void)shell_->hide("popup");
    });
    xdotool({"keydown", "ctrl+alt+v"});
    ASSERT_TRUE(pump_until([&] { return !events_.empty(); }));
    EXPECT_EQ(events_[0].kind, shell::WindowEventKind::FocusChanged);
    EXPECT_FALSE(events_[0].focused);
    xdotool({"keyup", "ctrl+alt+v"});
  });
}

// The main loop stalled (the test's body runs on it and does not go back to it) when
// the hotkey is pressed with keys typed at once after it: X holds no key back for the
// program, the keyboard is the user's again within the catch's limit (another client
// asks for it every few milliseconds), and the keys reach the window in front, in order,
// none lost. The press is reported once the loop runs again.
TEST_F(Hotkeys, AStalledMainLoopNeitherFreezesTheKeyboardNorLosesTheKeysTypedAfterThePress) {
  using namespace std::chrono_literals;
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_over_the_client(client));

    const auto pressed = std::chrono::steady_clock::now();
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "h", "e", "l", "l", "o"});
    const auto held = keyboard_free_after(pressed, false);
    ASSERT_TRUE(held) << "the keyboard was still held 10 s after the press";
    // The catch's limit, and what a machine loaded with builds adds to it; a keyboard
    // held for the main loop would be held the whole 10 s.
    EXPECT_LE(*held, shell::KeyCatch::kLimit + 3s);
    std::vector<std::string> keys;
    while (keys.size() < 5) {
      auto line = client.read_line(30s);
      if (!line) break;
      if (line->starts_with("KEY ")) keys.push_back(line->substr(4));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"h", "e", "l", "l", "o"}));
    EXPECT_TRUE(pump_until([&] { return count(HotkeyState::Pressed) == 1; }));
  });
}

// A key that shares the hotkey's key code, typed plainly at once after the hotkey (a "v"
// in a Ctrl+Alt+V popup's query), reaches the summoned window going down and coming up.
TEST_F(Hotkeys, APlainKeyOfTheHotkeysKeyTypedAtOnceReachesTheSummonedWindowDownAndUp) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_NO_FATAL_FAILURE(keys_seen_by_the_popup());
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    shell_->hotkeys().set_handler([&](const shell::Hotkey&, HotkeyState state) {
      if (state != HotkeyState::Pressed) return;
      (void)shell_->show("popup");
      (void)shell_->set_focus("popup");
    });
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "v"});
    std::string seen;
    EXPECT_TRUE(pump_until([&] { return (seen = popup_keys_seen("k.endsWith(' v')")) == "keydown v,keyup v"; },
                           std::chrono::seconds(30)))
        << seen;
  });
}

// A Shift held from among the keys caught for a summon the window never took, past the
// catch's limit: the keys caught are typed again for the window in front, and the Shift
// stays the user's, held for the keys typed after them until the user lets it go.
TEST_F(Hotkeys, AShiftHeldOverTheCatchsLimitStaysHeldForTheKeysTypedAfter) {
  using namespace std::chrono_literals;
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_over_the_client(client));
    // Nothing shows for the press: the catch runs to its limit.
    xdotool({"key", "--delay", "0", "ctrl+alt+v"});
    xdotool({"keydown", "shift"});
    xdotool({"key", "a"});
    EXPECT_EQ(client_keys(client, 1), std::vector<std::string>{"A"});
    xdotool({"key", "b"});
    xdotool({"keyup", "shift"});
    xdotool({"key", "c"});
    EXPECT_EQ(client_keys(client, 2), (std::vector<std::string>{"B", "c"}));
  });
}

// A press over the showing popup that leaves it showing with the focus it had: the keys
// typed after it reach the popup, and the keyboard is free again without waiting for
// the catch's limit.
TEST_F(Hotkeys, APressThatLeavesThePopupShowingEndsTheCatchAtOnce) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_NO_FATAL_FAILURE(keys_seen_by_the_popup());
    ASSERT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+v")));
    ASSERT_NO_FATAL_FAILURE(show_popup_with_focus());
    shell_->hotkeys().set_handler([&](const shell::Hotkey&, HotkeyState state) {
      if (state == HotkeyState::Pressed) (void)shell_->set_focus("popup");
    });
    const auto pressed = std::chrono::steady_clock::now();
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "a", "b", "c"});
    const auto held = keyboard_free_after(pressed, true);
    ASSERT_TRUE(held);
    EXPECT_LT(*held, shell::KeyCatch::kLimit);
    std::string seen;
    EXPECT_TRUE(pump_until([&] { return (seen = popup_keys_seen("/^keydown .$/.test(k)")) == "keydown a,keydown b,keydown c"; },
                           std::chrono::seconds(30)))
        << seen;
  });
}

// An Escape typed just before the hotkey reaches a page that is slow to take it (a
// machine busy with builds took the popup's page over a second and a half) but working
// (its process runs, WebKit counts it responsive): the press waits for the page past
// the mark's limit and acts on what the Escape left, the popup hidden (acting on the
// popup still showing, the hotkey would hide it where the user meant to summon it
// again), and the keys typed after the press reach the window below, in order.
TEST_F(Hotkeys, APressWaitsForASlowPageStillWorkingThroughTheKeysAheadOfIt) {
  using namespace std::chrono_literals;
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_hides_the_popup_over(client));
    std::optional<bool> showing_at_press;
    shell_->hotkeys().set_handler([&](const shell::Hotkey&, HotkeyState state) {
      if (state == HotkeyState::Pressed) showing_at_press = shell_->is_visible("popup").value_or(false);
    });
    // Longer than the mark's limit, shorter than WebKit takes to call a page unresponsive.
    const auto busy = shell::KeyCatch::kMarkLimit + 700ms;
    ASSERT_TRUE(evaluate(*shell_, web_view("popup"),
                         "addEventListener('keydown', (e) => { if (e.key !== 'Escape') return;"
                         " const end = performance.now() + " +
                             std::to_string(busy.count()) +
                             "; while (performance.now() < end) {}"
                             " window.__VELLUMO_IPC__.invoke('hide_self', {}); }, true), 1"));
    xdotool({"key", "--delay", "0", "Escape", "ctrl+alt+v", "a", "b", "c"});
    EXPECT_EQ(client_keys(client, 3), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(pump_until([&] { return showing_at_press.has_value(); }));
    EXPECT_FALSE(*showing_at_press) << "the press acted before the Escape typed ahead of it";
  });
}

// A press over the showing popup that hides it, with keys typed at once after it: they
// are for the window that gets the focus back and reach it in order, whether the page
// took the shell's mark or never answers (then the press acts at the mark's limit).
class HotkeyOverThePopup : public Hotkeys, public ::testing::WithParamInterface<bool> {};

TEST_P(HotkeyOverThePopup, KeysTypedAfterThePressThatHidesItReachTheWindowThatGetsTheFocusBack) {
  using namespace std::chrono_literals;
  const bool silent = GetParam();
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_hides_the_popup_over(client, silent));
    const auto pressed = std::chrono::steady_clock::now();
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "a", "b", "c"});
    EXPECT_EQ(client_keys(client, 3), (std::vector<std::string>{"a", "b", "c"}));
    // A silent page whose process still runs now and then (its timers, a loaded
    // machine's late work) counts as slow, not hung: the press waits for it up to
    // kSlowPageLimit, the shell's bound, and not past it.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, shell::KeyCatch::kSlowPageLimit + 3s);
    EXPECT_EQ(popup_keys_seen("/^keydown .$/.test(k)"), "");
  });
}

// A key typed after the press that hides the popup and still down when the focus comes
// back (xdotool's last key, a finger resting on it): typed again then, X would count it
// as down already and drop it. The keys wait for it to come up, and all reach the window.
TEST_F(Hotkeys, AKeyStillDownWhenTheFocusComesBackReachesThatWindowOnceUp) {
  using namespace std::chrono_literals;
  run_shell({probe_declaration("popup")}, [&] {
    HelperProcess client({VELLUMO_X11_TEXT_CLIENT});
    ASSERT_NO_FATAL_FAILURE(hotkey_hides_the_popup_over(client));
    std::vector<std::string> keys;
    const auto read_keys = [&] {
      bool focus = false;
      while (auto line = client.read_line(1ms)) {
        if (line->starts_with("KEY ")) keys.push_back(line->substr(4));
        focus = focus || *line == "FOCUS";
      }
      return focus;
    };
    (void)read_keys();
    xdotool({"key", "--delay", "0", "ctrl+alt+v", "a"});
    xdotool({"keydown", "b"});
    ASSERT_TRUE(pump_until(read_keys));
    // Many times what the shell takes to see the focus back and let the keys go.
    pump_until([] { return false; }, 300ms);
    xdotool({"keyup", "b"});
    ASSERT_TRUE(pump_until([&] { return (void)read_keys(), keys.size() >= 2; }, 30s));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  });
}

INSTANTIATE_TEST_SUITE_P(Page, HotkeyOverThePopup, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Silent" : "Answering"; });

TEST_F(Hotkeys, CombinationHeldByAnotherClientFails) {
  run_shell({}, [&] {
    XInspector other;
    Display* d = other.display();
    const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
    XGrabKey(d, f12, ControlMask | Mod1Mask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);

    auto refused = shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+f12"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "another program has already taken this combination");
    EXPECT_FALSE(shell_->hotkeys().is_registered(hotkey("ctrl+alt+f12")));

    // Once the other client lets go, it can be had.
    XUngrabKey(d, f12, ControlMask | Mod1Mask, DefaultRootWindow(d));
    XSync(d, False);
    EXPECT_TRUE(shell_->hotkeys().register_hotkey(hotkey("ctrl+alt+f12")));
  });
}

TEST_F(Hotkeys, RegistrationBookkeeping) {
  run_shell({}, [&] {
    auto& service = shell_->hotkeys();
    ASSERT_TRUE(service.register_hotkey(hotkey("super+space")));
    EXPECT_EQ(service.register_hotkey(hotkey("super+space")).error(), "the hotkey super+Space is registered already");
    ASSERT_TRUE(service.unregister_hotkey(hotkey("super+space")));
    EXPECT_EQ(service.unregister_hotkey(hotkey("super+space")).error(), "the hotkey super+Space is not registered");
    // A registered combination pressed afterwards reaches the service after the other.
    ASSERT_TRUE(service.register_hotkey(hotkey("ctrl+alt+m")));
    xdotool({"key", "super+space"});
    xdotool({"key", "ctrl+alt+m"});
    ASSERT_TRUE(pump_until([&] { return count(HotkeyState::Pressed, "ctrl+alt+m") == 1; }));
    EXPECT_EQ(count(HotkeyState::Pressed), 1u) << "super+Space was let go";
  });
}

// Every kind of key the hotkey texts name has a keysym to grab.
TEST(HotkeyKeys, CodesHaveKeysyms) {
  struct Case {
    std::string_view text;
    unsigned long keysym;
  };
  constexpr Case kCases[] = {
      {"ctrl+a", XK_a},
      {"ctrl+Z", XK_z},
      {"alt+0", XK_0},
      {"alt+9", XK_9},
      {"f1", XK_F1},
      {"shift+F24", XK_F24},
      {"ctrl+space", XK_space},
      {"ctrl+enter", XK_Return},
      {"ctrl+PageUp", XK_Prior},
      {"ctrl+up", XK_Up},
      {"ctrl+,", XK_comma},
      {"ctrl+`", XK_grave},
      {"ctrl+num5", XK_KP_5},
      {"ctrl+numpadadd", XK_KP_Add},
      {"ctrl+escape", XK_Escape},
      {"ctrl+printscreen", XK_Print},
  };
  for (const auto& c : kCases) {
    auto parsed = shell::parse_hotkey_text(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(shell::gtk::keysym_for_code(parsed->code), c.keysym) << c.text;
  }
  EXPECT_EQ(shell::gtk::keysym_for_code("KeyÄ"), std::nullopt);
  EXPECT_EQ(shell::gtk::keysym_for_code("F25"), std::nullopt);
}

}  // namespace
}  // namespace vellumo::testing
