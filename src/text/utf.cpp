/*
 * Converts and checks text with ICU's macros. next_code_point reads one code point and append_utf8
 * writes one, and the conversions are loops built on these two, with U+FFFD standing in for
 * whatever has no valid form. The loops that meet ASCII directly handle it without the macros.
 */
#include "text/utf.hpp"

#include <cstdint>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace vellumo::text {

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < length) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    // U8_NEXT moves i past what it read even when it sets c negative for an ill-formed sequence.
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto i = static_cast<std::int32_t>(pos);
  UChar32 c;
  U8_NEXT(p, i, static_cast<std::int32_t>(s.size()), c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t cp) {
  // U8_APPEND_UNSAFE checks nothing, so values without a UTF-8 form are replaced first; what is
  // left needs at most the 4 bytes of buf.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  std::uint8_t buf[4];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(cp));
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string to_valid_utf8(std::string_view utf8) {
  if (is_valid_utf8(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) append_utf8(out, next_code_point(utf8, pos));
  return out;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: each UTF-16 unit comes from at least one byte, and a pair from four.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      out.push_back(c);
      ++pos;
      continue;
    }
    char32_t cp = next_code_point(utf8, pos);
    if (cp <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(cp)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const std::size_t n = utf16.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u = utf16[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char32_t cp = u;
    // A pair is read as one code point: 0xD83D 0xDE00 gives U+1F600, and the extra step skips the
    // trail. A lead in last place fails the bound check and is replaced.
    if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(utf16[i + 1])) {
      cp = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, utf16[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(u)) {
      cp = kReplacement;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace vellumo::text
