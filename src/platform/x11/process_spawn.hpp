#pragma once
// Starting a helper program (xdg-open) without a shell: an argument vector searched on
// PATH as execvp does, signals at their defaults in the helper, the helper in a session
// of its own (so it outlives the program). It is started through a child that ends at
// once, so the helper is not this process's child: the system collects it when it
// ends, and no thread here waits for it.
#include <string>
#include <vector>

namespace vellumo::platform::x11 {

// 0 when the program started, else the errno of the failed start.
int spawn_detached(const std::vector<std::string>& argv);

}  // namespace vellumo::platform::x11
