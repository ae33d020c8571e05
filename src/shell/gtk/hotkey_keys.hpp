#pragma once
// From a parsed hotkey to what X grabs: the key's keysym and the modifier masks.
// The key is found by the keysym the code value names on a US layout ("KeyV" ->
// XK_v), so a combination follows the letter on the user's layout, as hotkeys do on
// other desktops.
#include <X11/X.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/hotkey.hpp"

namespace vellumo::shell::gtk {

// The keysym for a UI Events code value, or none for a code the table lacks.
std::optional<unsigned long> keysym_for_code(std::string_view code);

// The X modifier bits of the keys the program's modifiers stand for on this server.
struct ModifierMasks {
  unsigned int alt = Mod1Mask;
  unsigned int super = Mod4Mask;
  unsigned int meta = Mod4Mask;
  unsigned int num_lock = Mod2Mask;
};

unsigned int x_modifiers(std::uint32_t modifiers, const ModifierMasks& masks);

}  // namespace vellumo::shell::gtk
