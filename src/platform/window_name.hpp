#pragma once
// How a sentence shown to the user names another program's window: by its title,
// else its class.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/foreground.hpp"

namespace vellumo::platform {

// Longer titles (a shell's working folder, a page's whole title) are cut there.
inline constexpr std::size_t kWindowNameLimit = 60;

// The title, else the class, as valid UTF-8 with each run of white space made one
// blank, cut to kWindowNameLimit characters ending in "…"; nullopt when the window
// has neither (or only blanks). Any thread.
std::optional<std::string> window_name(Foreground& foreground, WindowId window);

}  // namespace vellumo::platform
