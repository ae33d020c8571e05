// A page's tooltips stay inside its window, at each of its edges, in the real GTK
// shell with the pointer moved by XTest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "desktop/shell_fixture.hpp"
#include "support/xvfb_session.hpp"

namespace vellumo::testing {
namespace {

class Tooltips : public ShellTest {};

// GTK's tooltip window while it is on the screen, or null.
GtkWidget* shown_tooltip() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = toplevels; w && !found; w = w->next) {
    auto* widget = GTK_WIDGET(w->data);
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)) == "GtkTooltipWindow" && gtk_widget_get_mapped(widget))
      found = widget;
  }
  g_list_free(toplevels);
  return found;
}

bool move_pointer(int x, int y) {
  return XvfbSession::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) == 0;
}

TEST_F(Tooltips, StayInsideTheWindowAtEachEdge) {
  constexpr int kLeft = 300, kTop = 200, kWidth = 500, kHeight = 450;
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->set_size("popup", {kWidth, kHeight}));
    ASSERT_TRUE(shell_->set_position("popup", {kLeft, kTop}));
    ASSERT_TRUE(shell_->show("popup"));
    XInspector x;
    const auto id = static_cast<Window>(*shell_->native_window("popup"));
    ASSERT_TRUE(pump_until([&] { return x.viewable(id) && x.root_position(id) == std::pair{kLeft, kTop}; }));
    ASSERT_TRUE(wait_report("popup", "loaded"));
    WebKitWebView* view = window_web_view("popup");
    ASSERT_NE(view, nullptr);
    // Small targets at the edges, each with a tooltip wider than the room beside it.
    ASSERT_TRUE(evaluate(*shell_, view, R"((() => {
      const places = { left: "left:0;top:40px", right: "right:0;top:40px", bottom: "left:230px;bottom:0" };
      for (const [name, place] of Object.entries(places)) {
        const el = document.createElement("div");
        el.id = name;
        el.title = `The ${name} edge's target — right-click or ⋯ for actions`;
        el.style.cssText = `position:fixed;${place};width:24px;height:24px;background:#c0c0c0`;
        document.body.append(el);
      }
      return "ok";
    })())"));

    for (const char* target : {"#left", "#right", "#bottom"}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(move_pointer(kLeft + kWidth + 200, kTop + 100));
      ASSERT_TRUE(pump_until([] { return shown_tooltip() == nullptr; }));
      const auto centre = centre_on_screen(*shell_, view, target);
      ASSERT_TRUE(centre);
      // Small moves within the target, as a hand comes to rest. GTK asks the view for a
      // tooltip only at a motion, and a loaded web process may not yet have answered
      // which element the first motions were over: a hand's next twitch is another ask.
      bool shown = false;
      for (int move = 0; move < 20 && !shown; ++move) {
        ASSERT_TRUE(move_pointer(centre->first - move % 2, centre->second - move % 2));
        shown = pump_until([] { return shown_tooltip() != nullptr; }, std::chrono::seconds(3));
      }
      ASSERT_TRUE(shown);
      ASSERT_TRUE(settle());
      GtkWidget* tip = shown_tooltip();
      ASSERT_NE(tip, nullptr);
      gint tx = 0, ty = 0;
      gdk_window_get_origin(gtk_widget_get_window(tip), &tx, &ty);
      const int tw = gtk_widget_get_allocated_width(tip), th = gtk_widget_get_allocated_height(tip);
      EXPECT_GE(tx, kLeft);
      EXPECT_LE(tx + tw, kLeft + kWidth);
      EXPECT_GE(ty, kTop);
      EXPECT_LE(ty + th, kTop + kHeight);
      EXPECT_GT(tw, 200) << "the whole text";
    }
  });
}

}  // namespace
}  // namespace vellumo::testing
