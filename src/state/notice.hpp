#pragma once
// The Notice record: a problem the user should hear about that did not stop the
// operation. Raising and collecting notices is store/notices.hpp.
#include <string>

namespace vellumo::state {

struct Notice {
  std::string kind;     // "config-recovered", "library-recovered", "hotkey-failed", ...
  std::string message;  // the English sentence the user reads
  bool operator==(const Notice&) const = default;
};

}  // namespace vellumo::state
