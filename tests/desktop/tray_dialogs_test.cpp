// The AppIndicator tray's menu, and the native file dialogs answered as a user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

// After GoogleTest, whose headers Xlib's macros (None, Bool) would break.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <fstream>
#include <future>

#include "desktop/shell_fixture.hpp"
#include "shell/gtk/owners.hpp"

namespace vellumo::testing {
namespace {

std::vector<std::string> menu_labels() {
  std::vector<std::string> labels;
  each_toplevel_widget([&](GtkWidget* w) {
    if (GTK_IS_MENU_ITEM(w) && gtk_widget_get_parent(w)) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
  });
  return labels;
}

// Types `text` into the window that has the focus, as a user would (XTest); a line
// end is Enter.
void type_keys(std::string_view text) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    // Printable ASCII characters are their own keysyms.
    const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(d, sym);
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  }
  XFlush(d);
}

// The text of the chooser's field that has the focus (its location, once typed into).
std::string focused_text(GtkFileChooser* chooser) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
  return GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
}

std::filesystem::path current_folder(GtkFileChooser* chooser) {
  shell::gtk::GCharPtr folder(gtk_file_chooser_get_current_folder(chooser));
  return folder ? std::filesystem::path(folder.get()) : std::filesystem::path();
}

class TrayAndDialogs : public ShellTest {};

TEST_F(TrayAndDialogs, TrayMenuItemsReportTheirIdsAndTheMenuIsReplaced) {
  run_shell({}, [&] {
    std::vector<std::string> chosen;
    shell::TrayConfig config;
    config.id = "tray";
    const auto& icon = context::default_window_icon();
    config.icon = shell::Icon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
    config.tooltip = "Vellumo";
    config.menu = {{{"open", "Open Vellumo"}, {"quit", "Quit"}}};
    config.on_menu = [&](const std::string& id) { chosen.push_back(id); };
    ASSERT_TRUE(shell_->create_tray(config));
    EXPECT_TRUE(shell_->has_tray("tray"));
    EXPECT_FALSE(shell_->create_tray(config));

    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Open Vellumo", "Quit"}));
    ASSERT_TRUE(choose_menu_item("Open Vellumo"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"open"}));

    ASSERT_TRUE(
        shell_->set_tray_menu("tray", {{{"open", "Open Vellumo"}, {"update", "Update to 0.3.0"}, {"quit", "Quit"}}}));
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Open Vellumo", "Update to 0.3.0", "Quit"}));
    ASSERT_TRUE(choose_menu_item("Update to 0.3.0"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"open", "update"}));
    EXPECT_FALSE(shell_->set_tray_menu("elsewhere", {}));
  });
}

TEST_F(TrayAndDialogs, FileDialogsAnswerTheWaitingThread) {
  const std::filesystem::path chosen = folder_ / "picked.json";
  std::ofstream(chosen) << "[]";
  run_shell({}, [&] {
    const shell::FileFilter filter{"JSON pack", {"json"}};
    struct Case {
      bool save;
      gint response;
      std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {false, GTK_RESPONSE_ACCEPT, chosen},
        {false, GTK_RESPONSE_CANCEL, std::nullopt},
        {true, GTK_RESPONSE_ACCEPT, folder_ / "My pack.json"},
        {true, GTK_RESPONSE_DELETE_EVENT, std::nullopt},
    };
    for (const Case& c : cases) {
      auto answer = std::async(std::launch::async, [&] {
        return c.save ? shell_->dialogs().save_file(filter, "My pack.json") : shell_->dialogs().open_file(filter);
      });
      GtkFileChooser* chooser = nullptr;
      ASSERT_TRUE(pump_until([&] { return (chooser = shown_chooser()) != nullptr; }));
      GtkFileFilter* shown = gtk_file_chooser_get_filter(chooser);
      ASSERT_NE(shown, nullptr);
      EXPECT_STREQ(gtk_file_filter_get_name(shown), "JSON pack");
      if (c.save) {
        shell::gtk::GCharPtr name(gtk_file_chooser_get_current_name(chooser));
        EXPECT_STREQ(name.get(), "My pack.json");
        gtk_file_chooser_set_current_folder(chooser, folder_.c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, chosen.c_str());
      }
      // The chooser takes a folder once it has read it; a Save pressed before then, while
      // its name has no folder yet, is ignored, as it would be for a user.
      const std::filesystem::path shown_file = c.save ? folder_ / "My pack.json" : chosen;
      ASSERT_TRUE(pump_until([&] {
        shell::gtk::GCharPtr selected(gtk_file_chooser_get_filename(chooser));
        return selected && shown_file == selected.get();
      }));
      gtk_dialog_response(GTK_DIALOG(chooser), c.response);
      ASSERT_TRUE(pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
      auto got = answer.get();
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.expected) << (c.save ? "save" : "open") << " " << c.response;
    }
  });
}

// A chooser is titled by what it does and opens in the folder of the file chosen last
// (the home folder before any), where a path typed and confirmed with Enter is opened.
TEST_F(TrayAndDialogs, AChooserOpensWhereTheLastFileWasChosenAndOpensATypedPath) {
  const std::filesystem::path shared = folder_ / "shared";
  std::filesystem::create_directories(shared);
  const std::filesystem::path picked = shared / "Picked.json";
  std::ofstream(picked) << "[]";
  run_shell({}, [&] {
    const shell::FileFilter filter{"JSON pack", {"json"}};
    struct Step {
      bool save;
      const char* title;
      std::filesystem::path folder;
      std::optional<std::filesystem::path> typed;  // else cancelled
    };
    const Step steps[] = {
        {false, "Open", g_get_home_dir(), picked},
        {true, "Save As", shared, std::nullopt},
        {false, "Open", shared, std::nullopt},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.title);
      auto answer = std::async(std::launch::async, [&] {
        return step.save ? shell_->dialogs().save_file(filter, "My pack.json") : shell_->dialogs().open_file(filter);
      });
      GtkFileChooser* chooser = nullptr;
      ASSERT_TRUE(pump_until([&] { return (chooser = shown_chooser()) != nullptr; }));
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), step.title);
      EXPECT_EQ(current_folder(chooser), step.folder);
      if (step.typed) {
        ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(chooser)) != FALSE; }));
        type_keys(step.typed->string());
        const bool taken =
            pump_until([&] { return focused_text(chooser) == step.typed->string(); }, std::chrono::seconds(20));
        EXPECT_TRUE(taken) << "the chooser's location shows \"" << focused_text(chooser) << "\"";
        if (taken) {
          // The chooser takes a typed location 150 ms after its last key, and an Enter
          // before then is lost; a person's pause before Enter is longer.
          const auto paused = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
          ASSERT_TRUE(pump_until([&] { return std::chrono::steady_clock::now() > paused; }));
          type_keys("\n");
        } else {
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        }
      } else {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      }
      ASSERT_TRUE(pump_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
      auto got = answer.get();
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, step.typed);
    }
  });
}

// Once the loop has ended nobody answers a chooser: one asked for then, on the main
// thread as on any other, is cancelled at once and never shows.
TEST_F(TrayAndDialogs, AChooserAskedForAfterTheLoopEndedIsCancelledAtOnce) {
  run_shell({}, [] {});
  const shell::FileFilter filter{"JSON pack", {"json"}};
  for (const bool main_thread : {true, false}) {
    SCOPED_TRACE(main_thread ? "main thread" : "another thread");
    bool shown = false;
    // A chooser that did show would keep the call for ever: it is cancelled here.
    const guint watch = g_timeout_add(
        20,
        [](gpointer flag) -> gboolean {
          GtkFileChooser* chooser = shown_chooser();
          if (!chooser) return G_SOURCE_CONTINUE;
          *static_cast<bool*>(flag) = true;
          gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
          return G_SOURCE_REMOVE;
        },
        &shown);
    auto answer = main_thread ? shell_->dialogs().save_file(filter, "My pack.json")
                              : std::async(std::launch::async, [&] {
                                  return shell_->dialogs().save_file(filter, "My pack.json");
                                }).get();
    if (!shown) g_source_remove(watch);
    EXPECT_FALSE(shown);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, std::nullopt);
  }
}

}  // namespace
}  // namespace vellumo::testing
