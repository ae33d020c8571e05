#include "platform/utf8_scan.hpp"

#include <cstdint>

namespace vellumo::platform::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at `i`; on an ill-formed sequence returns U+FFFD and moves
// past its maximal valid prefix (at least one byte), as the Unicode standard
// recommends, so that one bad byte never swallows the character after it.
char32_t next(std::string_view s, std::size_t& i, bool& ok) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    ok = false;
    return kReplacement;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) break;
    const auto b = static_cast<std::uint8_t>(s[j]);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (j - i != len) {
    i = j;
    ok = false;
    return kReplacement;
  }
  i = j;
  return cp;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool is_valid(std::string_view bytes) {
  std::size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) {
    next(bytes, i, ok);
    if (!ok) return false;
  }
  return true;
}

std::vector<char32_t> decode_lossy(std::string_view bytes) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  bool ok = true;
  while (i < bytes.size()) out.push_back(next(bytes, i, ok));
  return out;
}

std::string repair(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  std::string out;
  for (char32_t cp : decode_lossy(bytes)) append(out, cp);
  return out;
}

std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace vellumo::platform::utf8
