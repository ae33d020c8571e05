#pragma once
// The toolkit's side of the windows' colour scheme. WebKitGTK draws the list of a
// page's drop-down as a GTK menu in the desktop's theme, so the page's own colours never
// reach it: in the program's Dark mode on a light desktop the lists opened white. GTK
// draws its widgets dark while `gtk-application-prefer-dark-theme` holds.
#include "shell/shell.hpp"

namespace vellumo::shell::gtk {

// Sets the program's GTK settings for the scheme; `desktop` gives the setting back to
// the desktop's own value. Main thread.
void apply_color_scheme(ColorScheme scheme);

}  // namespace vellumo::shell::gtk
