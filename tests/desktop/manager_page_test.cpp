// The manager page itself in a real web view: it loads the library with a command at
// start, reloads it when the library changed elsewhere, and answers the quit
// hand-shake with quit_now; the update offer it hears is dismissed with Escape. The
// browser's own menu and reload keys do nothing to it.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/shell_fixture.hpp"
#include "json/reader.hpp"

namespace vellumo::testing {
namespace {

class ManagerPage : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (IsSkipped() || !shell_) return;
    shell_->set_command_handler([this](shell::CommandCall& call) { return answer(call); });
  }

  std::size_t calls(std::string_view name) const { return std::ranges::count(calls_, name); }

  std::vector<std::string> calls_;
  std::string dismissed_;

 private:
  // Just enough of the program's commands for the page to start.
  bool answer(shell::CommandCall& call) {
    static const std::pair<std::string_view, std::string_view> replies[] = {
        {"get_snippets", R"({"snippets":[{"id":"a","title":"Review this diff","text":"Look at it","pack":"Work"}],"revision":4})"},
        {"get_config", R"({"hotkey":"ctrl+alt+v","packs":[],"packsArranged":false,"popupSeen":true})"},
        {"take_notices", "[]"},
        {"get_update_state", R"({"autoCheck":true,"available":null})"},
        {"quit_now", "null"},
        {"dismiss_update", "null"},
    };
    const auto* found = std::ranges::find(replies, call.name, &std::pair<std::string_view, std::string_view>::first);
    if (found == std::end(replies)) return false;
    calls_.push_back(call.name);
    if (call.name == "dismiss_update") {
      const json::Value* version = call.args.find("version");
      dismissed_ = version && version->is_string() ? *version->if_string() : "(not a text)";
    }
    call.reply.resolve(*json::parse(found->second));
    return true;
  }
};

TEST_F(ManagerPage, LoadsReloadsOnChangeAndAnswersQuit) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{"window.__VELLUMO_OPENING__ = {};", true}}));
    // The start-up reads: the library first, the notices last.
    ASSERT_TRUE(pump_until([&] { return calls("take_notices") == 1; }));
    EXPECT_EQ(calls("get_snippets"), 1u);

    ASSERT_TRUE(shell_->emit("snippets-changed", json::Value(5)));
    EXPECT_TRUE(pump_until([&] { return calls("get_snippets") == 2; }));

    ASSERT_TRUE(shell_->emit("quit-requested", json::Value(nullptr)));
    EXPECT_TRUE(pump_until([&] { return calls("quit_now") == 1; }));
  });
}

TEST_F(ManagerPage, UpdateOfferIsDismissedWithEscape) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{"window.__VELLUMO_OPENING__ = {};", true}}));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(pump_until([&] { return calls("take_notices") == 1; }));
    ASSERT_TRUE(shell_->emit("update-offer", *json::parse(R"({"version":"0.3.0","notes":"- <b>faster</b>"})")));
    // Escape closes the dialog as Later does, once it is drawn.
    for (int i = 0; i < 10 && dismissed_.empty(); ++i) {
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", "Escape"}), 0);
      (void)pump_until([&] { return !dismissed_.empty(); }, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(dismissed_, "0.3.0");
  });
}

// What WebKit's menus offered in a view: each menu's items, as the window shell left
// them (this handler runs after the shell's and never shows the menu), and how many
// menus WebKit asked for at all.
class MenuWatch {
 public:
  explicit MenuWatch(WebKitWebView* view) : view_(view) {
    signal_ = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
    hook_ = g_signal_add_emission_hook(signal_, 0, &on_emission, this, nullptr);
    handler_ = g_signal_connect(view, "context-menu", G_CALLBACK(&on_menu), this);
    loads_handler_ = g_signal_connect(view, "load-changed", G_CALLBACK(&on_load), this);
  }
  ~MenuWatch() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_signal_handler_disconnect(view_, handler_);
    g_signal_handler_disconnect(view_, loads_handler_);
  }
  int asked = 0;
  int loads = 0;
  std::vector<std::vector<WebKitContextMenuAction>> shown;

 private:
  static gboolean on_emission(GSignalInvocationHint*, guint, const GValue*, gpointer self) {
    ++static_cast<MenuWatch*>(self)->asked;
    return TRUE;
  }
  static gboolean on_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next)
      actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
    static_cast<MenuWatch*>(self)->shown.push_back(std::move(actions));
    return TRUE;
  }
  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_STARTED) ++static_cast<MenuWatch*>(self)->loads;
  }
  WebKitWebView* view_;
  guint signal_ = 0;
  gulong hook_ = 0, handler_ = 0, loads_handler_ = 0;
};

// A right-click on the page's empty space shows nothing (no Back, Forward, Stop or
// Reload), and F5, Ctrl+R and Ctrl+Shift+R start no load: the page's start-up runs
// once. A right-click in the prompt's text offers the editing items only.
TEST_F(ManagerPage, NoBrowserMenuAndNoReloadByKeys) {
  const context::WindowConfig main = *context::find_window_config(context::window_declarations(), "main");
  run_shell({main}, [&] {
    ASSERT_TRUE(shell_->build_window(main, {{R"(window.__VELLUMO_OPENING__ = {"edit":"a"};)", true}}));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(pump_until([&] { return calls("take_notices") == 1; }));
    WebKitWebView* view = web_view("main");
    ASSERT_NE(view, nullptr);
    MenuWatch watch(view);
    auto right_click = [&](std::pair<int, int> at) {
      ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(at.first), std::to_string(at.second),
                                  "click", "3"}),
                0);
    };

    // Empty space: the editor pane below the editor.
    const auto text = centre_on_screen(*shell_, view, "textarea[aria-label='Prompt text']");
    ASSERT_TRUE(text) << "the editor never showed the prompt's text";
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &x, &y);
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
    right_click({text->first, y + height - 40});
    ASSERT_TRUE(pump_until([&] { return watch.asked == 1; })) << "WebKit was never asked for a menu";
    EXPECT_EQ(watch.shown.size(), 0u) << "a menu was shown on empty space";

    right_click(*text);
    ASSERT_TRUE(pump_until([&] { return watch.asked == 2; }));
    ASSERT_EQ(watch.shown.size(), 1u);
    // Custom items are the shell's Undo and Redo (edit_history_test.cpp).
    for (WebKitContextMenuAction action : watch.shown[0]) {
      EXPECT_TRUE(action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION || action == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM ||
                  action == WEBKIT_CONTEXT_MENU_ACTION_CUT ||
                  action == WEBKIT_CONTEXT_MENU_ACTION_COPY || action == WEBKIT_CONTEXT_MENU_ACTION_PASTE ||
                  action == WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT ||
                  action == WEBKIT_CONTEXT_MENU_ACTION_DELETE || action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL)
          << "item with action " << action;
    }
    EXPECT_NE(std::ranges::find(watch.shown[0], WEBKIT_CONTEXT_MENU_ACTION_PASTE), watch.shown[0].end());
    EXPECT_NE(std::ranges::find(watch.shown[0], WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL), watch.shown[0].end());

    for (const char* keys : {"F5", "ctrl+r", "ctrl+shift+r"}) {
      ASSERT_EQ(XvfbSession::run({"xdotool", "key", keys}), 0);
    }
    // The shell has taken the keys once it has settled, and the page has them once a
    // script sent after that has answered.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(centre_on_screen(*shell_, view, "body"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(watch.loads, 0);
    EXPECT_EQ(calls("take_notices"), 1u) << "the page started again";
  });
}

}  // namespace
}  // namespace vellumo::testing
