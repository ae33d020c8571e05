/*
 * Changes the case of UTF-8 text along two paths. Pure ASCII is mapped byte by byte in a copy;
 * anything else goes through map_case, which converts to UTF-16, runs the ICU function it is given
 * and converts back. The paths share no state, so calls are independent of each other.
 */
#include "text/case.hpp"

#include <unicode/ustring.h>

#include <algorithm>

#include "text/utf.hpp"

namespace vellumo::text {

namespace {

using MapFn = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string map_case(std::string_view utf8, MapFn map) {
  const std::u16string source = to_utf16(utf8);
  // The 16 spare units absorb mappings that lengthen the text, so a second attempt is rare: 3
  // units of source get a buffer of 19.
  std::u16string mapped(source.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    // "" names the root locale: the default mappings, whatever the user's locale is.
    const int32_t length = map(reinterpret_cast<UChar*>(mapped.data()), static_cast<int32_t>(mapped.size()),
                               reinterpret_cast<const UChar*>(source.data()),
                               static_cast<int32_t>(source.size()), "", &status);
    // On overflow ICU still returns the full length it needs, so the buffer takes exactly that
    // size and the second attempt fits.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      mapped.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    mapped.resize(static_cast<std::size_t>(length));
    return to_utf8(mapped);
  }
  // Case mapping fails only when ICU cannot allocate; the text unchanged is the
  // least surprising answer then.
  return to_utf8(source);
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return map_case(utf8, u_strToLower);
}

std::string to_upper(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  return map_case(utf8, u_strToUpper);
}

}  // namespace vellumo::text
