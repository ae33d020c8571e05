/*
 * Reports the X server's keyboard groups, their names and the text a key gives with AltGr. Listing
 * the layouts reads the keymap afresh; the name and character lookups reuse the keymap held and
 * read one only if there is none, so they can lag behind the server until the next listing.
 * Connection, device id, context and keymap are kept between calls. Characters are worked out by
 * pressing keys in a temporary xkb state, so nothing is typed on the server.
 */
#include "platform/x11/xkb_layouts.hpp"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/x11/x_connection.hpp"
#include "platform/x11/xtest_keyboard.hpp"

namespace vellumo::platform::x11 {
namespace {

struct StateDeleter {
  void operator()(xkb_state* s) const {
    if (s) xkb_state_unref(s);
  }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

bool is_dead_key(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= 0xfe93; }

// Looks at level 0 alone, what the key gives with no modifier held. A level can carry several
// keysyms, so a match on one of them is enough; with none, the loop is skipped and the result is
// false.
bool key_gives(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_keysym_t wanted) {
  const xkb_keysym_t* syms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
  for (int i = 0; i < count; ++i)
    if (syms[i] == wanted) return true;
  return false;
}

// The key that is the group's AltGr (its third-level shift), preferring the right
// Alt key where it is one; XKB_KEYCODE_INVALID when the group has none.
xkb_keycode_t level3_key(xkb_keymap* keymap, xkb_layout_index_t layout) {
  const xkb_keycode_t ralt = xkb_keymap_key_by_name(keymap, "RALT");
  if (ralt != XKB_KEYCODE_INVALID && key_gives(keymap, ralt, layout, XKB_KEY_ISO_Level3_Shift)) return ralt;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
    if (key_gives(keymap, key, layout, XKB_KEY_ISO_Level3_Shift)) return key;
  return XKB_KEYCODE_INVALID;
}

// Prefers the left Shift key by name, then takes the lowest keycode giving either Shift in this
// group.
xkb_keycode_t shift_key(xkb_keymap* keymap, xkb_layout_index_t layout) {
  const xkb_keycode_t left = xkb_keymap_key_by_name(keymap, "LFSH");
  if (left != XKB_KEYCODE_INVALID && key_gives(keymap, left, layout, XKB_KEY_Shift_L)) return left;
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
    if (key_gives(keymap, key, layout, XKB_KEY_Shift_L) || key_gives(keymap, key, layout, XKB_KEY_Shift_R))
      return key;
  return XKB_KEYCODE_INVALID;
}

}  // namespace

XkbLayouts::XkbLayouts() = default;

XkbLayouts::~XkbLayouts() {
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
  if (connection_) xcb_disconnect(connection_);
}

bool XkbLayouts::connect() {
  // A device id of -1 marks a setup that stopped halfway, so a live connection alone is not enough
  // to reuse.
  if (connection_ && !xcb_connection_has_error(connection_) && device_ >= 0) return true;
  if (connection_) xcb_disconnect(connection_);
  // xcb_connect returns an object even when it fails, and that object must still be disconnected;
  // keeping it in the field leaves this to the next attempt or the destructor.
  connection_ = xcb_connect(nullptr, nullptr);
  device_ = -1;
  if (xcb_connection_has_error(connection_)) {
    log_x_failure("xcb_connect (keyboard layouts)", "no X display");
    return false;
  }
  std::uint16_t major = 0, minor = 0;
  std::uint8_t event_base = 0, error_base = 0;
  if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event_base,
                                   &error_base)) {
    log_x_failure("xkb_x11_setup_xkb_extension", "the X server has no usable XKB extension");
    return false;
  }
  device_ = xkb_x11_get_core_keyboard_device_id(connection_);
  if (device_ < 0) {
    log_x_failure("xkb_x11_get_core_keyboard_device_id", "no core keyboard");
    return false;
  }
  // The context is not tied to a connection, so it outlives reconnects.
  if (!context_) context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  return context_ != nullptr;
}

bool XkbLayouts::refresh() {
  if (!connect()) return false;
  xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!fresh) {
    log_x_failure("xkb_x11_keymap_new_from_device", "the keymap couldn't be read");
    return false;
  }
  // The old keymap is released only once a new one is in hand, so a failed read leaves the lookups
  // with the previous one.
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = fresh;
  return true;
}

// May return null. The object keeps ownership, and the pointer is good only until the next
// successful refresh.
xkb_keymap* XkbLayouts::keymap() {
  if (!keymap_) refresh();
  return keymap_;
}

std::vector<LayoutHandle> XkbLayouts::keyboard_layouts() {
  std::vector<LayoutHandle> out;
  if (!refresh()) return out;
  const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap_);
  for (xkb_layout_index_t i = 0; i < count; ++i) out.push_back(i);
  return out;
}

std::optional<std::string> XkbLayouts::char_on_layout(LayoutHandle layout, std::uint16_t virtual_key, bool shift) {
  xkb_keymap* km = keymap();
  if (!km || layout >= xkb_keymap_num_layouts(km)) return std::nullopt;
  const auto group = static_cast<xkb_layout_index_t>(layout);
  const std::string name(us_key_name(virtual_key));
  if (name.empty()) return std::nullopt;
  const xkb_keycode_t key = xkb_keymap_key_by_name(km, name.c_str());
  const xkb_keycode_t altgr = level3_key(km, group);
  if (key == XKB_KEYCODE_INVALID || altgr == XKB_KEYCODE_INVALID) return std::nullopt;

  State state(xkb_state_new(km));
  if (!state) return std::nullopt;
  // Locks the group before any key goes down, because what a key does, AltGr included, depends on
  // the group in effect.
  xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group);
  xkb_state_update_key(state.get(), altgr, XKB_KEY_DOWN);
  if (shift) {
    const xkb_keycode_t shift_code = shift_key(km, group);
    if (shift_code == XKB_KEYCODE_INVALID) return std::nullopt;
    xkb_state_update_key(state.get(), shift_code, XKB_KEY_DOWN);
  }
  // Levels 1 and 2 are what the key types without AltGr: the key has nothing there.
  if (xkb_state_key_get_level(state.get(), key, group) < 2) return std::nullopt;
  // Levels count from 0: plain is 0, Shift 1, AltGr 2 and AltGr with Shift 3 on a usual four-level
  // key.
  if (is_dead_key(xkb_state_key_get_one_sym(state.get(), key))) return std::nullopt;
  char buffer[64];
  const int length = xkb_state_key_get_utf8(state.get(), key, buffer, sizeof buffer);
  // The length excludes the terminating zero and is the full length needed even when the text was
  // cut: 63 bytes fit, 64 mean truncation. Zero means the key gives no text.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

LayoutInfo XkbLayouts::layout_info(LayoutHandle layout) {
  LayoutInfo info;
  info.handle = layout;
  xkb_keymap* km = keymap();
  // An unknown handle gets back an info with just the handle filled in.
  if (!km || layout >= xkb_keymap_num_layouts(km)) return info;
  if (const char* name = xkb_keymap_layout_get_name(km, static_cast<xkb_layout_index_t>(layout)); name && *name)
    info.display_name = name;
  return info;
}

}  // namespace vellumo::platform::x11
