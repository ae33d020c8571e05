// Undo and redo of typing in the real pages, with real keys: Ctrl+Z takes typing
// back, Ctrl+Shift+Z and Ctrl+Y bring it back, and the manager saves what its fields
// then show. A text field's menu offers both. Outside a text field Ctrl+Z is the
// page's own (the manager's undo of a delete) and takes back no typing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/real_pages_fixture.hpp"
#include "platform/x11/glib_ptr.hpp"
#include "store/library_store.hpp"

namespace vellumo::testing {
namespace {

store::Snippet prompt(std::string id, std::string title, std::string text) {
  store::Snippet s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.text = std::move(text);
  s.pack = "Work";
  return s;
}

// The items of each menu WebKit asked for, as the window shell left them; the menu
// itself is never shown.
class MenuCapture {
 public:
  struct Item {
    std::string name;            // the action's
    platform::x11::GObjectPtr<GAction> action;  // null for WebKit's own items
  };
  explicit MenuCapture(WebKitWebView* view) : view_(view) {
    handler_ = g_signal_connect(view, "context-menu", G_CALLBACK(&on_menu), this);
  }
  ~MenuCapture() { g_signal_handler_disconnect(view_, handler_); }
  MenuCapture(const MenuCapture&) = delete;
  MenuCapture& operator=(const MenuCapture&) = delete;

  std::vector<std::vector<Item>> menus;

  // The last menu's items of the shell's own, in their order, each with whether it is
  // enabled: "text-undo+ text-redo-".
  std::string custom() const {
    std::string out;
    for (const Item& item : menus.back()) {
      if (!item.action) continue;
      out += (out.empty() ? "" : " ") + item.name + (g_action_get_enabled(item.action.get()) ? "+" : "-");
    }
    return out;
  }
  void activate(std::string_view name) const {
    for (const Item& item : menus.back()) {
      if (item.action && item.name == name) g_action_activate(item.action.get(), nullptr);
    }
  }

 private:
  static gboolean on_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    std::vector<Item> items;
    for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
      if (webkit_context_menu_item_is_separator(item)) continue;
      Item seen;
      if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_CUSTOM) {
        GAction* action = webkit_context_menu_item_get_gaction(item);
        seen.action = platform::x11::GObjectPtr<GAction>(G_ACTION(g_object_ref(action)));
        seen.name = g_action_get_name(action);
      }
      items.push_back(std::move(seen));
    }
    static_cast<MenuCapture*>(self)->menus.push_back(std::move(items));
    return TRUE;
  }
  WebKitWebView* view_;
  gulong handler_ = 0;
};

class EditHistory : public RealPages {
 protected:
  // The user's two prompts, the first open in the manager, which has the focus.
  void open_manager() {
    ASSERT_TRUE(store::save_library(app_, {prompt("u1", "Draft", "Hello there"), prompt("u2", "Other", "Second")}));
    load_page("main", R"(window.__VELLUMO_OPENING__ = {"edit":"u1"};)");
    view_ = window_web_view("main");
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(shell_->show("main"));
    ASSERT_TRUE(shell_->set_focus("main"));
    ASSERT_TRUE(shows(kText, "Hello there"));
  }

  // What the page's expression gives, as text.
  std::string page(const std::string& script) { return evaluate(*shell_, view_, script).value_or("(no answer)"); }
  bool shows(const std::string& selector, const std::string& value) {
    return pump_until(*shell_, [&] { return page(value_of(selector)) == value; });
  }
  static std::string value_of(const std::string& selector) {
    return "document.querySelector(" + json::write(json::Value(selector), json::Style::compact) +
           ")?.value ?? '(gone)'";
  }

  // The stored prompt's field, or "(gone)".
  std::string stored(const std::string& id, std::string store::Snippet::* field) {
    auto library = store::load_library(app_);
    if (!library) return "(unreadable) " + library.error();
    const auto found = std::ranges::find(*library, id, &store::Snippet::id);
    return found == library->end() ? "(gone)" : (*found).*field;
  }
  bool stores(const std::string& id, std::string store::Snippet::* field, const std::string& value) {
    return pump_until(*shell_, [&] { return stored(id, field) == value; });
  }

  // Into the field at the end of its text, as a click there would.
  void focus_end(const std::string& selector) {
    page("(() => { const e = document.querySelector(" + json::write(json::Value(selector), json::Style::compact) +
         "); e.focus(); e.setSelectionRange(e.value.length, e.value.length); return true; })()");
  }

  // Every key sent so far has been through the page and back, and what the shell did
  // with it has reached the page: each answer of the page comes after what was sent
  // to it before, and the shell answers a key that came back with one round trip of
  // its own and then the command.
  void caught_up() {
    for (int i = 0; i < 3; ++i) page("true");
  }

  // Clicks, once it is there, the first element the selector finds (with this text
  // when one is given), as the page's own buttons and menus take a click.
  bool click_on(const std::string& selector, const std::string& text = {}) {
    const std::string script =
        "(() => { const e = [...document.querySelectorAll(" + json::write(json::Value(selector), json::Style::compact) +
        ")].find((e) => " + (text.empty() ? std::string("true") : "e.textContent.trim() === " +
                                                                   json::write(json::Value(text), json::Style::compact)) +
        "); e?.click(); return !!e; })()";
    return pump_until(*shell_, [&] { return page(script) == "true"; });
  }

  static void key(const char* keys) { ASSERT_EQ(XvfbSession::run({"xdotool", "key", "--clearmodifiers", keys}), 0); }
  static void type(const char* text) { ASSERT_EQ(XvfbSession::run({"xdotool", "type", text}), 0); }

  static constexpr const char* kTitle = "input[aria-label='Title']";
  static constexpr const char* kText = "textarea[aria-label='Prompt text']";
  static constexpr const char* kSearch = "input[aria-label='Search prompts']";
  WebKitWebView* view_ = nullptr;
};

// The title is a field the page sets from its state at every change, the text one it
// leaves to the engine; both take typing back and bring it again, and the save after
// the pause stores what the field shows.
TEST_F(EditHistory, CtrlZTakesTypingBackAndRedoBringsItAgain) {
  struct Field {
    const char* selector;
    std::string store::Snippet::* stored;
    const char* before;
  };
  const Field fields[] = {{kTitle, &store::Snippet::title, "Draft"}, {kText, &store::Snippet::text, "Hello there"}};
  run([&] {
    open_manager();
    for (const Field& f : fields) {
      const std::string typed = std::string(f.before) + "xyz";
      focus_end(f.selector);
      type("xyz");
      ASSERT_TRUE(shows(f.selector, typed)) << f.selector;
      ASSERT_TRUE(stores("u1", f.stored, typed)) << f.selector << ": " << stored("u1", f.stored);
      for (const char* redo : {"ctrl+shift+z", "ctrl+y"}) {
        key("ctrl+z");
        EXPECT_TRUE(shows(f.selector, f.before)) << f.selector << " after ctrl+z: " << page(value_of(f.selector));
        EXPECT_TRUE(stores("u1", f.stored, f.before)) << f.selector << ": " << stored("u1", f.stored);
        key(redo);
        EXPECT_TRUE(shows(f.selector, typed)) << f.selector << " after " << redo << ": " << page(value_of(f.selector));
        EXPECT_TRUE(stores("u1", f.stored, typed)) << f.selector << ": " << stored("u1", f.stored);
      }
    }
  });
}

// The page's own change of the text (a placeholder put in where the caret was) is no
// step WebKit can take back, and the typing before it is not taken back into the
// changed text: Undo and Redo leave it as shown, in the field and in the library, and
// typing goes on where the caret is.
TEST_F(EditHistory, AScriptsChangeIsNotMangledByEarlierSteps) {
  run([&] {
    open_manager();
    focus_end(kText);
    type("xyz");
    ASSERT_TRUE(shows(kText, "Hello therexyz"));
    page("(() => { const e = document.querySelector(\"" + std::string(kText) + "\"); e.setSelectionRange(0, 0);"
         " e.blur(); return true; })()");
    ASSERT_TRUE(click_on("button[aria-label='Insert a placeholder']"));
    ASSERT_TRUE(click_on("[role=menuitem]", "{date}"));
    ASSERT_TRUE(shows(kText, "{date}Hello therexyz"));
    ASSERT_TRUE(pump_until(*shell_, [&] { return page("document.activeElement?.localName") == "textarea"; }));
    for (const char* keys : {"ctrl+z", "ctrl+shift+z", "ctrl+z"}) {
      key(keys);
      caught_up();
      EXPECT_EQ(page(value_of(kText)), "{date}Hello therexyz") << "after " << keys;
    }
    type("q");
    EXPECT_TRUE(shows(kText, "{date}qHello therexyz")) << page(value_of(kText));
    EXPECT_TRUE(stores("u1", &store::Snippet::text, "{date}qHello therexyz")) << stored("u1", &store::Snippet::text);
  });
}

// Counts the keys that reach the page's document: the popup holds keys back, at the
// window, until a summon has reloaded it.
constexpr std::string_view kKeysThrough = R"js(
document.addEventListener("keydown", () => { window.keysThrough = (window.keysThrough ?? 0) + 1; }, true);
)js";

// The popup's search box, a field the page sets from its state.
TEST_F(EditHistory, PopupSearchUndoesTyping) {
  run([&] {
    load_page("popup", kKeysThrough);
    view_ = window_web_view("popup");
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(shell_->set_focus("popup"));
    ASSERT_TRUE(shell_->emit_to("popup", "popup-shown", json::Value(nullptr)));
    ASSERT_TRUE(pump_until(*shell_, [&] {
      key("shift");
      return page("window.keysThrough ?? 0") != "0";
    })) << "the popup never let keys through";
    focus_end(kSearch);
    type("rev");
    ASSERT_TRUE(shows(kSearch, "rev"));
    key("ctrl+z");
    EXPECT_TRUE(shows(kSearch, "")) << page(value_of(kSearch));
    key("ctrl+shift+z");
    EXPECT_TRUE(shows(kSearch, "rev")) << page(value_of(kSearch));
  });
}

// The menu of the text offers Undo while there is typing to take back and Redo once
// it was, and each does what it says.
TEST_F(EditHistory, TheTextFieldsMenuOffersUndoAndRedo) {
  run([&] {
    open_manager();
    MenuCapture capture(view_);
    const auto at = centre_on_screen(*shell_, view_, kText);
    ASSERT_TRUE(at);
    auto menu = [&] {
      const std::size_t before = capture.menus.size();
      ASSERT_EQ(XvfbSession::run({"xdotool", "mousemove", std::to_string(at->first), std::to_string(at->second),
                                  "click", "3"}),
                0);
      ASSERT_TRUE(pump_until(*shell_, [&] { return capture.menus.size() > before; }));
    };

    menu();
    EXPECT_EQ(capture.custom(), "text-undo- text-redo-");
    focus_end(kText);
    type("xyz");
    ASSERT_TRUE(shows(kText, "Hello therexyz"));
    menu();
    EXPECT_EQ(capture.custom(), "text-undo+ text-redo-");
    capture.activate("text-undo");
    EXPECT_TRUE(shows(kText, "Hello there")) << page(value_of(kText));
    menu();
    EXPECT_EQ(capture.custom(), "text-undo- text-redo+");
    capture.activate("text-redo");
    EXPECT_TRUE(shows(kText, "Hello therexyz")) << page(value_of(kText));
    EXPECT_TRUE(stores("u1", &store::Snippet::text, "Hello therexyz")) << stored("u1", &store::Snippet::text);
  });
}

// With the focus outside the text fields Ctrl+Z takes no typing back: it is the
// page's, which undoes a delete.
TEST_F(EditHistory, OutsideTextFieldsCtrlZIsThePages) {
  run([&] {
    open_manager();
    focus_end(kText);
    type("xyz");
    ASSERT_TRUE(stores("u1", &store::Snippet::text, "Hello therexyz"));

    page("(document.activeElement.blur(), true)");
    key("ctrl+z");
    caught_up();
    EXPECT_EQ(page(value_of(kText)), "Hello therexyz");

    // Deleted through the prompt's menu, then put back with Ctrl+Z.
    ASSERT_TRUE(click_on("button[aria-label='Prompt actions']"));
    ASSERT_TRUE(click_on("[role=menuitem]", "Delete…"));
    ASSERT_TRUE(click_on("[role=dialog] button, [role=alertdialog] button", "Delete"));
    ASSERT_TRUE(stores("u1", &store::Snippet::text, "(gone)"));
    ASSERT_EQ(page("['INPUT', 'TEXTAREA'].includes(document.activeElement?.tagName)"), "false");
    key("ctrl+z");
    EXPECT_TRUE(stores("u1", &store::Snippet::text, "Hello therexyz")) << stored("u1", &store::Snippet::text);
  });
}

}  // namespace
}  // namespace vellumo::testing
