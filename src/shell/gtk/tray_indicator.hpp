#pragma once
// The notification-area icon through Ayatana AppIndicator: an icon, a title as its
// tooltip and a native menu whose items report their ids. AppIndicator reports no
// clicks on the icon itself, so the menu carries everything a click would do.
// Main thread only.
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
  static void on_activate(GtkMenuItem* item, gpointer self);

  TrayConfig config_;
  std::filesystem::path icon_dir_;  // the folder of the icon file
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;  // our reference; the indicator holds its own
};

}  // namespace vellumo::shell::gtk
