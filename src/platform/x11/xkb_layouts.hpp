#pragma once
// platform::Layouts from the X server's keymap through xkbcommon: the keymap's groups
// in order are the installed layouts (a layout handle is its group index), a group's
// name is the layout's display name, and the character a key types "with AltGr" is
// what the key at that letter's or digit's US position gives with the group's
// third-level shift (and Shift) held. A group without a third-level shift has no
// AltGr characters; dead keys count as none.
//
// Threading: main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/layouts.hpp"

struct xkb_context;
struct xkb_keymap;
struct xcb_connection_t;

namespace vellumo::platform::x11 {

class XkbLayouts final : public Layouts {
 public:
  XkbLayouts();
  ~XkbLayouts() override;
  XkbLayouts(const XkbLayouts&) = delete;
  XkbLayouts& operator=(const XkbLayouts&) = delete;

  // Reads the server's keymap afresh; the other calls use the keymap read last.
  std::vector<LayoutHandle> keyboard_layouts() override;
  std::optional<std::string> char_on_layout(LayoutHandle layout, std::uint16_t virtual_key, bool shift) override;
  LayoutInfo layout_info(LayoutHandle layout) override;

 private:
  bool connect();
  xkb_keymap* keymap();
  bool refresh();

  xcb_connection_t* connection_ = nullptr;
  std::int32_t device_ = -1;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
};

}  // namespace vellumo::platform::x11
