#pragma once
// Starting a helper program (xdg-open) without a shell: an argument vector handed to
// posix_spawnp, signals at their defaults in the child, the child in a session of its
// own (so it outlives the program), and reaped in the background.
#include <string>
#include <vector>

namespace vellumo::platform::x11 {

// 0 when the program started, else the errno of the failed start.
int spawn_detached(const std::vector<std::string>& argv);

}  // namespace vellumo::platform::x11
