/*
 * Looks up the atoms of the selection code once per connection and converts text between UTF-8 and
 * ISO 8859-1 for the STRING target. Going to Latin-1 can lose characters, coming back cannot.
 */
#include "platform/x11/clipboard_content.hpp"

#include "platform/clipboard_access.hpp"
#include "platform/utf8_scan.hpp"

namespace vellumo::platform::x11 {

SelectionAtoms::SelectionAtoms(const XConnection& x)
    : clipboard(x.atom("CLIPBOARD")),
      targets(x.atom("TARGETS")),
      timestamp(x.atom("TIMESTAMP")),
      multiple(x.atom("MULTIPLE")),
      atom_pair(x.atom("ATOM_PAIR")),
      incr(x.atom("INCR")),
      integer(x.atom("INTEGER")),
      utf8_string(x.atom("UTF8_STRING")),
      text(x.atom("TEXT")),
      string(x.atom("STRING")),
      text_plain_utf8(x.atom("text/plain;charset=utf-8")),
      text_plain(x.atom("text/plain")),
      clipboard_manager(x.atom("CLIPBOARD_MANAGER")),
      save_targets(x.atom("SAVE_TARGETS")),
      password_hint(x.atom("x-kde-passwordManagerHint")),
      exclude_monitoring(x.atom(std::string(kExcludeMonitoringFormat).c_str())),
      history(x.atom(std::string(kHistoryFormat).c_str())),
      transfer(x.atom("VELLUMO_SELECTION")) {}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  // Each code point takes at least one byte of UTF-8, so the input size is an upper bound here.
  out.reserve(utf8.size());
  for (char32_t c : utf8::decode_lossy(utf8)) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Bytes from 0x80 up become two: 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace vellumo::platform::x11
