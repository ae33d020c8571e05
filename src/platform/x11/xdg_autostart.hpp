#pragma once
// platform::Autostart as an XDG autostart entry: the desktop file
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (by default under ~/.config) that
// starts the program with "--hidden" when the user logs in. The user's session
// settings switch an entry off by adding Hidden=true or
// X-GNOME-Autostart-enabled=false to it; such an entry counts as disabled by the user.
//
// Threading: main thread.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/autostart.hpp"

namespace vellumo::platform::x11 {

// The entry's Exec value: the program quoted by the desktop-entry rules where it
// needs to be, then "--hidden".
std::string autostart_exec_line(const std::filesystem::path& executable);

class XdgAutostart final : public Autostart {
 public:
  // `executable` is the program the entry starts (absolute).
  XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path executable);

  std::expected<bool, std::string> is_enabled() override;
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;
  bool disabled_by_user() override;

  // Where the entry lives now (it follows $XDG_CONFIG_HOME).
  std::filesystem::path entry_path() const;

 private:
  // nullopt: no entry; otherwise whether the user switched it off.
  std::expected<std::optional<bool>, std::string> read_entry() const;

  std::string identifier_;
  std::string product_name_;
  std::filesystem::path executable_;
};

}  // namespace vellumo::platform::x11
