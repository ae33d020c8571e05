#pragma once
// The notification-area icon through Ayatana AppIndicator: an icon, a title as its
// tooltip and a native menu whose items report their ids. AppIndicator reports no
// clicks on the icon itself, so the menu carries everything a click would do.
// Main thread only.
//
// AppIndicator opens its session-bus connection and looks for the panel's watcher at
// the same time. When the watcher's answer comes first, the indicator tries to reach
// the watcher before it has the connection, gives up for good and never shows. So
// while a watcher is on the bus, an indicator that has not reached it a while after
// it was made is made again (a few times at most).
#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/owners.hpp"
#include "shell/tray.hpp"

typedef struct _AppIndicator AppIndicator;

namespace vellumo::shell::gtk {

// Whether anything on the desktop shows tray icons now: a StatusNotifier watcher on
// the session bus (the panel AppIndicator talks to), or an X system tray, where
// AppIndicator's fallback status icon shows without a watcher.
bool tray_host_on_desktop();

class TrayIndicator {
 public:
  // `program` names the indicator on the session bus ("<program>-<id>").
  static std::expected<std::unique_ptr<TrayIndicator>, std::string> create(const std::string& program,
                                                                           TrayConfig config);
  ~TrayIndicator();
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  // Replaces the whole menu.
  void set_menu(const Menu& menu);

 private:
  TrayIndicator() = default;
  // Makes the indicator, or makes it again, with the title, menu and status.
  bool make_indicator();
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  static gboolean on_reach_check(gpointer self);

  TrayConfig config_;
  std::string id_;                  // the indicator's name on the session bus
  std::filesystem::path icon_dir_;  // the folder of the icon file
  GObjectPtr<AppIndicator> indicator_;
  guint watcher_watch_ = 0;
  guint reach_check_ = 0;  // the timer that looks whether the indicator reached the watcher
  int remade_ = 0;
  GObjectPtr<GtkWidget> menu_;  // our reference; the indicator holds its own
};

}  // namespace vellumo::shell::gtk
