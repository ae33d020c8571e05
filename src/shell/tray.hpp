#pragma once
// The notification-area icon and its menu, as plain records; the shell builds the
// native objects from them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/geometry.hpp"

namespace vellumo::shell {

// How long a panel that shows tray icons may take to appear after the icon was made,
// as at login, when the program can start before the panel: the icon waits this long
// to reach it, and the program says the icon can't show only once it has passed.
inline constexpr std::chrono::seconds kTrayHostGrace{5};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Menu {
  std::vector<MenuItem> items;  // in display order
  friend bool operator==(const Menu&, const Menu&) = default;
};

// An RGBA image, row by row from the top, 4 bytes a pixel.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  CursorPosition position;
  std::string id;  // the tray icon's id
};

// Both handlers run on the main thread. Some trays (AppIndicator) never report
// icon clicks; their menu must offer everything a click would.
struct TrayConfig {
  std::string id;
  Icon icon;
  std::string tooltip;
  Menu menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent& event)> on_icon_event;
};

}  // namespace vellumo::shell
