#pragma once
// The two inner loops of the JSON engine, kept together. Most bytes of a library file
// are string contents, and most of those need no attention: the reader only has to
// find the closing quote (checking on the way that nothing needs a closer look), the
// writer only has to copy them. Both skip such runs 16 bytes at a time and return the
// first byte that does need a look, or `end`, so the caller lands on the byte itself.
//
// With SSE2 (part of every x86-64 processor) a run is tested with three compares per
// 16 bytes; elsewhere a plain byte loop does the same job, more slowly.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellumo::json::detail {

// Reading: a quote, a backslash, a control byte (< 0x20) or any byte of a non-ASCII
// character (>= 0x80, whose UTF-8 form the reader checks).
inline bool is_plain_to_read(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

inline const char* skip_plain_to_read(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare: bytes >= 0x80 count as negative, so "less than 0x20" catches
    // control bytes and non-ASCII bytes at once.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_cmplt_epi8(v, space));
    if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && is_plain_to_read(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Writing: a quote, a backslash or a control byte (< 0x20); UTF-8 is copied as it is.
inline bool is_plain_to_write(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

#if defined(__SSE2__)
// The bytes of `v` that need a look when written, as a bit mask.
inline unsigned special_to_write(__m128i v) {
  // An unsigned "at most 0x1F": the smaller of the byte and 0x1F is the byte itself.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))), control);
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}

// The same for the 16 bytes at `p`, and for the 8 or 4 bytes at `p` (loaded into the
// low bytes; the zero bytes above them would count as control bytes, so they are masked).
inline unsigned special_to_write(const char* p) {
  return special_to_write(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline unsigned special_to_write_8(const char* p) {
  return special_to_write(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))) & 0xFFu;
}
inline unsigned special_to_write_4(const char* p) {
  int word;
  std::memcpy(&word, p, sizeof word);
  return special_to_write(_mm_cvtsi32_si128(word)) & 0xFu;
}
#endif

// `begin` is the start of the string that `p` is in: once fewer than 16 bytes are left,
// a string of at least 16 has its last 16 bytes looked at in one go (the bytes before
// `p` among them masked off). A shorter string (keys and names mostly) is looked at
// 8 or 4 bytes at a time, as two steps that overlap in the middle: the first special
// byte of the second step lies past the first step, which found none. Only the last
// three bytes or fewer take the byte loop.
inline const char* skip_plain_to_write(const char* begin, const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    if (const unsigned mask = special_to_write(p)) return p + __builtin_ctz(mask);
    p += 16;
  }
  if (p != end && end - begin >= 16) {
    const char* last = end - 16;
    const unsigned mask = special_to_write(last) >> (p - last);
    return mask ? p + __builtin_ctz(mask) : end;
  }
  if (end - p >= 8) {
    if (const unsigned mask = special_to_write_8(p)) return p + __builtin_ctz(mask);
    const unsigned mask = special_to_write_8(end - 8);
    return mask ? end - 8 + __builtin_ctz(mask) : end;
  }
  if (end - p >= 4) {
    if (const unsigned mask = special_to_write_4(p)) return p + __builtin_ctz(mask);
    const unsigned mask = special_to_write_4(end - 4);
    return mask ? end - 4 + __builtin_ctz(mask) : end;
  }
#else
  (void)begin;
#endif
  while (p != end && is_plain_to_write(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace vellumo::json::detail
