/*
 * Decodes bytes into code points one step at a time and cuts a text at its first NUL, or nowhere
 * without one.
 */
#include "platform/utf8_scan.hpp"

#include "text/utf.hpp"

namespace vellumo::platform::utf8 {

std::vector<char32_t> decode_lossy(std::string_view bytes) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < bytes.size();) out.push_back(text::next_code_point(bytes, pos));
  return out;
}

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace vellumo::platform::utf8
