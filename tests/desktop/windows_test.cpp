// Windows built from their declarations, their states and events, geometry, the
// pointer and monitors, and calls from other threads.
#include <gtest/gtest.h>

// After GoogleTest, whose headers Xlib's macros (None, Bool) would break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "desktop/shell_fixture.hpp"
#include "platform/x11/glib_ptr.hpp"
#include "shell/gtk/web_window.hpp"
#include "support/processes.hpp"

namespace vellumo::testing {
namespace {

using shell::WindowEventKind;

class Windows : public ShellTest {
 protected:
  // A close button or Alt+F4, as the window manager delivers it: WM_DELETE_WINDOW.
  void request_close(std::string_view label) {
    auto id = shell_->native_window(label);
    ASSERT_TRUE(id);
    XInspector x;
    Display* d = x.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(*id);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, static_cast<Window>(*id), False, NoEventMask, &event);
    XSync(d, False);
  }

  // The colour on screen at one point of the popup's page, below its text.
  static unsigned long sample_pixel(XInspector& x, Window id) {
    XImage* image = XGetImage(x.display(), id, 200, 500, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

  std::size_t count_events(std::string_view label, WindowEventKind kind, bool focused = false) const {
    std::size_t n = 0;
    for (const auto& e : events_) {
      n += e.label == label && e.kind == kind && (kind != WindowEventKind::FocusChanged || e.focused == focused);
    }
    return n;
  }
};

TEST_F(Windows, DeclarationsShapeTheWindows) {
  run_shell(
      std::vector<context::WindowConfig>(context::window_declarations().begin(), context::window_declarations().end()),
      [&] {
        // Only the popup is built at start, hidden, yet with its X window.
        EXPECT_TRUE(shell_->has_window("popup"));
        EXPECT_FALSE(shell_->has_window("main"));
        EXPECT_EQ(shell_->is_visible("popup"), false);
        auto popup_id = shell_->native_window("popup");
        ASSERT_TRUE(popup_id);
        XInspector x;
        EXPECT_EQ(x.find("popup"), static_cast<Window>(*popup_id));
        EXPECT_FALSE(x.viewable(*popup_id));
        EXPECT_FALSE(x.decorated(*popup_id));
        EXPECT_EQ(shell_->inner_size("popup"), (shell::PhysicalSize{400, 600}));

        // The manager shows and takes the focus as it is built.
        ASSERT_TRUE(shell_->build_window(*context::find_window_config(context::window_declarations(), "main"), {}));
        ASSERT_TRUE(pump_until([&] { return shell_->is_focused("main").value_or(false); }));
        auto main_id = shell_->native_window("main");
        ASSERT_TRUE(main_id);
        EXPECT_TRUE(x.viewable(*main_id));
        EXPECT_TRUE(x.decorated(*main_id));
        EXPECT_EQ(shell_->inner_size("main"), (shell::PhysicalSize{1000, 800}));
        EXPECT_EQ(count_events("main", WindowEventKind::FocusChanged, true), 1u);
        EXPECT_FALSE(shell_->build_window(*context::find_window_config(context::window_declarations(), "main"), {}));
      });
}

// A window declared visible shows once its page has loaded: drawn before the page had
// painted anything, its view held the main thread, which serves the page's own files,
// up to half a second waiting for the page's first frame.
TEST_F(Windows, AWindowDeclaredVisibleShowsOnceItsPageHasLoaded) {
  run_shell({probe_declaration("popup")}, [&] {
    // The popup's page first: a page sharing its process waits for its load.
    ASSERT_TRUE(wait_report("popup", "loaded"));
    const auto built = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    bool loading_when_shown = true;
    ASSERT_TRUE(pump_until([&] {
      if (!shell_->is_visible("main").value_or(false)) return false;
      loading_when_shown = webkit_web_view_is_loading(web_view("main"));
      return true;
    }));
    // A load that outlasts the limit (a busy machine) is shown all the same, not before.
    if (loading_when_shown) {
      EXPECT_GE(std::chrono::steady_clock::now() - built, std::chrono::milliseconds(shell::gtk::WebWindow::kShowLimitMs));
    }
    EXPECT_TRUE(wait_report("main", "loaded"));
  });
}

// Both pages live in one web process, and when it ends each window loads its page again
// (each then in a process of its own: WebKit does not relate the reloaded pages).
TEST_F(Windows, ThePagesShareOneWebProcessAndBothComeBackFromItsEnd) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(wait_report("main", "loaded"));
    // An earlier test's processes may still be ending.
    std::vector<pid_t> web;
    ASSERT_TRUE(pump_until([&] { return (web = child_processes(getpid(), "WebKitWebProc")).size() == 1; }))
        << web.size() << " web processes";

    ASSERT_EQ(kill(web.front(), SIGKILL), 0);
    EXPECT_TRUE(wait_report("popup", "loaded", 2));
    EXPECT_TRUE(wait_report("main", "loaded", 2));
  });
}

TEST_F(Windows, ShowFocusHideAndTheirEvents) {
  run_shell({probe_declaration("popup")}, [&] {
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    // Focusing a hidden window does not show it.
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(x.viewable(id));

    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    EXPECT_EQ(shell_->is_visible("popup"), true);
    ASSERT_TRUE(pump_until([&] { return shell_->is_focused("popup").value_or(false); }));
    EXPECT_TRUE(x.viewable(id));
    EXPECT_TRUE(pump_until([&] { return x.active_window() == id; }));
    EXPECT_EQ(count_events("popup", WindowEventKind::FocusChanged, true), 1u);

    ASSERT_TRUE(shell_->hide("popup"));
    EXPECT_EQ(shell_->is_visible("popup"), false);
    // Gone from the screen with no turn of the main loop: whatever the caller does after
    // hiding does not keep the window up.
    EXPECT_TRUE(XInspector::wait_for([&] { return !x.viewable(id); }, std::chrono::seconds(5)));
    ASSERT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::FocusChanged, false) == 1; }));
    EXPECT_TRUE(shell_->unminimize("popup"));
  });
}

// Hidden and shown again before the main loop reads what X says of the hide: the focus
// loss X reports for the showing that ended comes while the window shows again, and
// taken for the new showing's it would end that one (the program hides its popup when
// it loses the focus).
TEST_F(Windows, AHideAndAShowBackToBackReportNoFocusLossForTheNewShowing) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::FocusChanged, true) == 1; }));

    ASSERT_TRUE(shell_->hide("popup"));
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::FocusChanged, true) == 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(count_events("popup", WindowEventKind::FocusChanged, false), 0u);
    EXPECT_EQ(shell_->is_focused("popup"), true);

    // A hide that stays one still reports the loss.
    ASSERT_TRUE(shell_->hide("popup"));
    EXPECT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::FocusChanged, false) == 1; }));
  });
}

// From its first mapping on, the popup shows its page's background (the probe's
// #203040), never the light default of a window or a view without a frame yet.
TEST_F(Windows, PopupOpensInItsPageBackground) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    // The background is read from the page once it has loaded.
    WebKitWebView* view = web_view("popup");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pump_until([&] {
      GdkRGBA color;
      webkit_web_view_get_background_color(view, &color);
      return std::lround(color.red * 255) == 0x20 && std::lround(color.green * 255) == 0x30 &&
             std::lround(color.blue * 255) == 0x40;
    }));
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    auto pixel = [&] { return sample_pixel(x, id); };
    ASSERT_TRUE(shell_->show("popup"));
    // Sampled from the first mapping until the page's own frame (its text) is on screen.
    std::vector<unsigned long> samples;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool page_drawn = false; !page_drawn;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the page's frame never showed";
      shell_->pump_events(std::chrono::milliseconds(1));
      if (!x.viewable(id)) continue;
      samples.push_back(pixel());
      page_drawn = x.drawn(id);
    }
    ASSERT_FALSE(samples.empty());
    // White (a view without a frame) or GTK's default window background.
    const auto light = std::ranges::count_if(samples, [](unsigned long p) { return p == 0xFFFFFF || p == 0xF6F5F4; });
    EXPECT_EQ(light, 0) << "of " << samples.size() << " samples";
    EXPECT_EQ(samples.back(), 0x203040u);
  });
}

// A page that changes while its window is hidden (the popup's empties its search box)
// draws nothing until it is shown again, while the view keeps its last frame. Shown
// again, the window never shows that frame, from its mapping until the page's new one
// is on screen.
TEST_F(Windows, AWindowShownAgainNeverShowsTheFrameFromBeforeItsHide) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    WebKitWebView* view = web_view("popup");
    ASSERT_NE(view, nullptr);
    // The page's background turns to the other of two colours whenever it is hidden.
    ASSERT_TRUE(evaluate(*shell_, view,
                         "(document.addEventListener('visibilitychange', () => { if (!document.hidden) return;"
                         " const b = document.body; b.dataset.turn = b.dataset.turn === '1' ? '0' : '1';"
                         " b.style.background = b.dataset.turn === '1' ? '#602030' : '#203040'; }), true)"));
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    auto pixel = [&] { return sample_pixel(x, id); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    unsigned long shown = 0x203040;
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      // The colour the page had before the hide, which it has no more.
      const unsigned long stale = shown == 0x203040 ? 0x602030 : 0x203040;
      // Sampled from the mapping until the page's frame is on screen.
      ASSERT_TRUE(shell_->show("popup"));
      std::vector<unsigned long> samples;
      while (samples.empty() || samples.back() != shown) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the page's frame never showed";
        shell_->pump_events(std::chrono::milliseconds(1));
        if (x.viewable(id)) samples.push_back(pixel());
      }
      if (round > 0) {
        EXPECT_EQ(std::ranges::count(samples, stale), 0) << "of " << samples.size() << " samples";
      }
      ASSERT_TRUE(shell_->hide("popup"));
      ASSERT_TRUE(pump_until([&] { return !x.viewable(id); }));
      // The page has heard of the hide and changed.
      ASSERT_TRUE(pump_until([&] { return evaluate(*shell_, view, "document.hidden") == "true"; }));
      shown = stale;
    }
  });
}

// Shown again, a window is drawn as soon as its page's new frame is in the view, not a
// frame later: GTK drew a frame (of nothing, its updates held) as the window was mapped,
// and would put the next off by a refresh interval. The test asks the page for the same
// two steps the window waits for (its next animation frame, then a script answered after
// that frame), after the window has: its answers come after the window's own.
TEST_F(Windows, AWindowShownAgainIsDrawnOnceItsPagesFrameIsInTheView) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    WebKitWebView* view = web_view("popup");
    ASSERT_NE(view, nullptr);
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(pump_until([&] { return x.viewable(id) && x.drawn(id); }));
    struct Round {
      int draws = 0;
      bool mapped = false;
      std::optional<int> draws_at_answer;
      bool mapped_at_answer = false;
    } round;
    const gulong counting = g_signal_connect_after(
        view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer r) -> gboolean {
          ++static_cast<Round*>(r)->draws;
          return FALSE;
        }),
        &round);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    const gulong mapping = g_signal_connect(
        toplevel, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer r) -> gboolean {
          static_cast<Round*>(r)->mapped = true;
          return FALSE;
        }),
        &round);
    int checked = 0;
    for (int i = 0; i < 10 && checked < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(shell_->hide("popup"));
      ASSERT_TRUE(pump_until([&] { return !x.viewable(id); }));
      round = Round{};
      // The page is kept busy meanwhile: its frame comes once the window manager has
      // mapped the window (a window is drawn only once it is).
      webkit_web_view_evaluate_javascript(view,
                                          "{ const until = performance.now() + 300;"
                                          " while (performance.now() < until) {} }",
                                          -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(shell_->show("popup"));
      webkit_web_view_call_async_javascript_function(
          view, "await new Promise((done) => requestAnimationFrame(done));", -1, nullptr, nullptr, nullptr, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer r) {
            const platform::x11::GObjectPtr<JSCValue> answer(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
            // A frame drawn now puts GTK's next one a refresh interval away.
            GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(source));
            gdk_frame_clock_request_phase(gtk_widget_get_frame_clock(toplevel), GDK_FRAME_CLOCK_PHASE_PAINT);
            webkit_web_view_evaluate_javascript(
                WEBKIT_WEB_VIEW(source), "0", -1, nullptr, nullptr, nullptr,
                +[](GObject* view, GAsyncResult* answered, gpointer r) {
                  const platform::x11::GObjectPtr<JSCValue> answer(
                      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), answered, nullptr));
                  auto* me = static_cast<Round*>(r);
                  me->draws_at_answer = me->draws;
                  me->mapped_at_answer = me->mapped;
                },
                r);
          },
          &round);
      ASSERT_TRUE(pump_until([&] { return round.draws_at_answer.has_value(); }));
      // Mapped only after the frame came (a window manager slower than the busy page),
      // the window is drawn at its exposure instead: that round shows nothing.
      if (!round.mapped_at_answer) continue;
      ++checked;
      EXPECT_GT(*round.draws_at_answer, 0);
    }
    g_signal_handler_disconnect(view, counting);
    g_signal_handler_disconnect(toplevel, mapping);
    EXPECT_GT(checked, 0) << "the window was never mapped before its page's frame came";
  });
}

TEST_F(Windows, CloseRequestsArePreventedOrDestroyTheWindow) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->show("popup"));
    prevent_close_ = true;
    request_close("popup");
    ASSERT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::CloseRequested) == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shell_->has_window("popup"));
    EXPECT_EQ(count_events("popup", WindowEventKind::Destroyed), 0u);

    prevent_close_ = false;
    request_close("popup");
    ASSERT_TRUE(pump_until([&] { return count_events("popup", WindowEventKind::Destroyed) == 1; }));
    EXPECT_FALSE(shell_->has_window("popup"));
    EXPECT_EQ(shell_->show("popup").error(), shell::window_not_found_text("popup"));
  });
}

TEST_F(Windows, DestroyRaisesDestroyedAndFreesTheLabel) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    ASSERT_TRUE(shell_->destroy("main"));
    EXPECT_EQ(count_events("main", WindowEventKind::Destroyed), 1u);
    EXPECT_FALSE(shell_->has_window("main"));
    for (auto failed : {shell_->hide("main"), shell_->set_focus("main"), shell_->destroy("main")}) {
      EXPECT_EQ(failed.error(), shell::window_not_found_text("main"));
    }
    // Built anew under the same label.
    EXPECT_TRUE(shell_->build_window(probe_declaration("main"), {}));
  });
}

TEST_F(Windows, GeometryPointerAndMonitor) {
  run_shell({probe_declaration("popup")}, [&] {
    EXPECT_EQ(shell_->scale_factor("popup"), 1.0);
    ASSERT_TRUE(shell_->set_size("popup", {500, 450}));
    ASSERT_TRUE(shell_->set_position("popup", {200, 150}));
    ASSERT_TRUE(shell_->show("popup"));
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    ASSERT_TRUE(pump_until([&] { return x.viewable(id); }));
    ASSERT_TRUE(pump_until([&] { return shell_->inner_size("popup") == shell::PhysicalSize{500, 450}; }));
    EXPECT_EQ(shell_->outer_size("popup"), (shell::PhysicalSize{500, 450}));  // no frame
    ASSERT_TRUE(pump_until([&] { return x.root_position(id) == std::pair{200, 150}; }));
    EXPECT_EQ(shell_->outer_position("popup"), (shell::PhysicalPosition{200, 150}));

    // The declared minimum holds against a smaller request.
    ASSERT_TRUE(shell_->set_size("popup", {100, 100}));
    ASSERT_TRUE(pump_until([&] { return shell_->inner_size("popup") != shell::PhysicalSize{500, 450}; }));
    EXPECT_EQ(shell_->inner_size("popup"), (shell::PhysicalSize{320, 280}));

    ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", "321", "123"}), 0);
    EXPECT_EQ(shell_->cursor_position(), (shell::CursorPosition{321, 123}));
    EXPECT_FALSE(shell_->primary_button_down());
    ASSERT_EQ(XvfbSession::run({"xdotool", "mousedown", "1"}), 0);
    EXPECT_TRUE(shell_->primary_button_down());
    ASSERT_EQ(XvfbSession::run({"xdotool", "mouseup", "1"}), 0);

    auto monitor = shell_->monitor_from_point(321, 123);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->has_value());
    EXPECT_EQ((*monitor)->position, (shell::PhysicalPosition{0, 0}));
    EXPECT_EQ((*monitor)->size, (shell::PhysicalSize{kScreenWidth, kScreenHeight}));
    EXPECT_EQ((*monitor)->scale_factor, 1.0);
    const auto& work = **monitor;
    EXPECT_GE(work.work_area_position.x, 0);
    EXPECT_LE(work.work_area_position.x + static_cast<int>(work.work_area_size.width), kScreenWidth);
    EXPECT_GT(work.work_area_size.height, 0u);
    auto nowhere = shell_->monitor_from_point(-5000, 10);
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->has_value());
  });
}

// Window operations from a worker thread are carried to the main thread; posted
// closures run in order; exit() from a worker ends the loop with its code.
TEST_F(Windows, OtherThreadsGoThroughTheMainLoop) {
  std::vector<int> order;
  std::atomic<bool> built{false};
  std::thread worker;
  auto ran = shell_->run({}, [&]() -> std::expected<void, std::string> {
    const auto main_id = std::this_thread::get_id();
    worker = std::thread([&] {
      EXPECT_NE(std::this_thread::get_id(), main_id);
      built = shell_->build_window(probe_declaration("popup"), {}).has_value();
      EXPECT_TRUE(shell_->has_window("popup"));
      EXPECT_TRUE(shell_->show("popup"));
      for (int i = 0; i < 3; ++i) shell_->post([&order, i] { order.push_back(i); });
      shell_->post([&] { shell_->exit(7); });
    });
    return {};
  });
  worker.join();
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 7);
  EXPECT_TRUE(built);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace vellumo::testing
