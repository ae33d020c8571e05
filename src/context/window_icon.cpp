#include "context/window_icon.hpp"

// The build decodes icons/32x32.png into raw pixels (vellumo_embed icon) and names the
// file in VELLUMO_WINDOW_ICON_RGBA; the bytes come in through .incbin.
__asm__(
    ".pushsection .rodata.vellumo_window_icon,\"a\",@progbits\n"
    ".globl vellumo_window_icon_rgba\n"
    ".hidden vellumo_window_icon_rgba\n"
    ".type vellumo_window_icon_rgba, @object\n"
    "vellumo_window_icon_rgba:\n"
    ".incbin \"" VELLUMO_WINDOW_ICON_RGBA "\"\n"
    ".size vellumo_window_icon_rgba, . - vellumo_window_icon_rgba\n"
    ".popsection\n");

extern "C" const unsigned char vellumo_window_icon_rgba[];

namespace vellumo::context {

const WindowIcon& default_window_icon() {
  static const WindowIcon icon{32, 32, {vellumo_window_icon_rgba, 32 * 32 * 4}};
  return icon;
}

}  // namespace vellumo::context
