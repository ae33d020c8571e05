#pragma once
// Start with login: the per-user autostart entry that launches the program with
// "--hidden". The desktop layer owns where the entry lives; callers only switch it.
#include <expected>
#include <string>

namespace vellumo::platform {

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual std::expected<bool, std::string> is_enabled() = 0;
  // Writes the entry (launch argument "--hidden"); the error is the user's sentence.
  virtual std::expected<void, std::string> enable() = 0;
  virtual std::expected<void, std::string> disable() = 0;
  // True when the user switched an existing entry off in the session's start-up
  // settings; such an entry must not be switched back on behind their back.
  virtual bool disabled_by_user() = 0;
};

}  // namespace vellumo::platform
