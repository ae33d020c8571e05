#include "shell/gtk/color_scheme.hpp"

#include <gtk/gtk.h>

namespace vellumo::shell::gtk {

namespace {
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
}  // namespace

void apply_color_scheme(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (scheme == ColorScheme::desktop) {
    // Back to what the desktop's settings say, and following their changes again.
    gtk_settings_reset_property(settings, kPreferDark);
    return;
  }
  g_object_set(settings, kPreferDark, scheme == ColorScheme::dark ? TRUE : FALSE, nullptr);
}

}  // namespace vellumo::shell::gtk
