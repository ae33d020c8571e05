// The AppIndicator tray's menu, and the native file dialogs answered as a user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <future>

#include "desktop/shell_fixture.hpp"
#include "shell/gtk/owners.hpp"

namespace vellumo::testing {
namespace {

// The toplevel GTK widgets of a type (menus live in popup windows of their own).
template <class Visit>
void each_widget(GtkWidget* widget, const Visit& visit) {
  visit(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) each_widget(GTK_WIDGET(c->data), visit);
    g_list_free(children);
  }
}

template <class Visit>
void each_toplevel_widget(const Visit& visit) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) each_widget(GTK_WIDGET(t->data), visit);
  g_list_free(toplevels);
}

std::vector<std::string> menu_labels() {
  std::vector<std::string> labels;
  each_toplevel_widget([&](GtkWidget* w) {
    if (GTK_IS_MENU_ITEM(w) && gtk_widget_get_parent(w)) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
  });
  return labels;
}

bool activate_item(std::string_view label) {
  GtkWidget* found = nullptr;
  each_toplevel_widget([&](GtkWidget* w) {
    if (!found && GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) == label) found = w;
  });
  if (found) gtk_menu_item_activate(GTK_MENU_ITEM(found));
  return found != nullptr;
}

GtkFileChooser* open_chooser() {
  GtkFileChooser* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
      found = GTK_FILE_CHOOSER(t->data);
    }
  }
  g_list_free(toplevels);
  return found;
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
    ASSERT_TRUE(activate_item("Open Vellumo"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"open"}));

    ASSERT_TRUE(
        shell_->set_tray_menu("tray", {{{"open", "Open Vellumo"}, {"update", "Update to 0.3.0"}, {"quit", "Quit"}}}));
    EXPECT_EQ(menu_labels(), (std::vector<std::string>{"Open Vellumo", "Update to 0.3.0", "Quit"}));
    ASSERT_TRUE(activate_item("Update to 0.3.0"));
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
      ASSERT_TRUE(pump_until([&] { return (chooser = open_chooser()) != nullptr; }));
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

}  // namespace
}  // namespace vellumo::testing
