#include "utf16.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Most text of a CSV file is ASCII: a run of it is taken 16 characters at
// a time, each a code unit with its high byte 0 and one byte of UTF-8,
// up to the first character that is not ASCII.
constexpr std::size_t run = 16;

// Where a code unit's low byte stands in the input of that byte order.
[[maybe_unused]] std::size_t low_at(bool big_endian) {
  return big_endian ? 1 : 0;
}

// Whether the run code units at p are all ASCII; if so, writes them at out
// as run bytes of UTF-8.
bool ascii_units(bool big_endian, const unsigned char *p, char *out) {
#if defined(__SSE2__)
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  if (big_endian) { // each unit's bytes swapped, so that lanes are values
    a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
    b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
  }
  const __m128i high = _mm_and_si128(
      _mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF)
    return false;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
#else
  // A unit is ASCII where its high byte is 0 and its low byte's top bit
  // too: the mask holds those bits, in the input's own order of bytes.
  unsigned char pattern[8];
  for (std::size_t i = 0; i < sizeof pattern; ++i)
    pattern[i] = i % 2 == low_at(big_endian) ? 0x80 : 0xFF;
  std::uint64_t mask, w[4];
  std::memcpy(&mask, pattern, sizeof mask);
  std::memcpy(w, p, sizeof w);
  if (((w[0] | w[1] | w[2] | w[3]) & mask) != 0)
    return false;
  for (std::size_t j = 0; j < run; ++j)
    out[j] = static_cast<char>(p[2 * j + low_at(big_endian)]);
#endif
  return true;
}

// Whether the run bytes of UTF-8 at p are all ASCII; if so, writes them at
// out as run code units of that byte order.
bool ascii_bytes(bool big_endian, const unsigned char *p, char *out) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  if (_mm_movemask_epi8(x) != 0)
    return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo =
      big_endian ? _mm_unpacklo_epi8(zero, x) : _mm_unpacklo_epi8(x, zero);
  const __m128i hi =
      big_endian ? _mm_unpackhi_epi8(zero, x) : _mm_unpackhi_epi8(x, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), hi);
#else
  std::uint64_t w[2];
  std::memcpy(w, p, sizeof w);
  if (((w[0] | w[1]) & 0x8080808080808080U) != 0)
    return false;
  for (std::size_t j = 0; j < run; ++j) {
    out[2 * j + low_at(big_endian)] = static_cast<char>(p[j]);
    out[2 * j + 1 - low_at(big_endian)] = 0;
  }
#endif
  return true;
}

unsigned unit(bool big_endian, const unsigned char *p) {
  return big_endian ? unsigned{p[0]} << 8 | p[1] : unsigned{p[1]} << 8 | p[0];
}

void put_unit(bool big_endian, unsigned u, char *p) {
  const auto hi = static_cast<char>(u >> 8);
  const auto lo = static_cast<char>(u & 0xFF);
  p[big_endian ? 0 : 1] = hi;
  p[big_endian ? 1 : 0] = lo;
}

bool high_surrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes code point c as UTF-8 at p; returns its length.
std::size_t put_utf8(unsigned long c, char *p) {
  if (c < 0x80) {
    p[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    p[0] = static_cast<char>(0xC0 | c >> 6);
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    p[0] = static_cast<char>(0xE0 | c >> 12);
    p[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    p[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  p[0] = static_cast<char>(0xF0 | c >> 18);
  p[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  p[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  p[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

converted utf16_to_utf8(bool big_endian, const unsigned char *in, std::size_t n,
                        char *out, std::size_t room) {
  converted r{0, 0, false};
  while (n - r.taken >= 2 && room - r.written >= 4) {
    while (n - r.taken >= 2 * run && room - r.written >= run + 4 &&
           ascii_units(big_endian, in + r.taken, out + r.written)) {
      r.taken += 2 * run;
      r.written += run;
    }
    if (n - r.taken < 2)
      break;
    const unsigned u = unit(big_endian, in + r.taken);
    unsigned long c = u;
    std::size_t k = 2;
    if (high_surrogate(u)) {
      if (n - r.taken < 4)
        break; // its second half is still to come
      const unsigned v = unit(big_endian, in + r.taken + 2);
      if (!low_surrogate(v)) {
        r.invalid = true;
        break;
      }
      c = 0x10000 +
          ((static_cast<unsigned long>(u) - 0xD800) << 10 | (v - 0xDC00));
      k = 4;
    } else if (low_surrogate(u)) {
      r.invalid = true;
      break;
    }
    r.written += put_utf8(c, out + r.written);
    r.taken += k;
  }
  return r;
}

converted utf8_to_utf16(bool big_endian, const unsigned char *in, std::size_t n,
                        char *out, std::size_t room) {
  converted r{0, 0, false};
  while (r.taken < n && room - r.written >= 4) {
    while (n - r.taken >= run && room - r.written >= 2 * run + 4 &&
           ascii_bytes(big_endian, in + r.taken, out + r.written)) {
      r.taken += run;
      r.written += 2 * run;
    }
    if (r.taken == n)
      break;
    const unsigned char b = in[r.taken];
    // The sequence's length and the bits of its first byte; overlong
    // forms, surrogates and code points past U+10FFFF are not UTF-8.
    std::size_t k = 0;
    unsigned long c = 0;
    unsigned long least = 0;
    if (b < 0x80) {
      k = 1;
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      k = 2;
      c = b & 0x1FU;
      least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      k = 3;
      c = b & 0x0FU;
      least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      k = 4;
      c = b & 0x07U;
      least = 0x10000;
    } else {
      r.invalid = true;
      break;
    }
    if (n - r.taken < k) {
      // Cut short: the rest of it is still to come, unless what is here
      // already cannot go on.
      for (std::size_t j = 1; j < n - r.taken; ++j)
        if (!continuation(in[r.taken + j]))
          r.invalid = true;
      break;
    }
    bool ok = true;
    for (std::size_t j = 1; j < k; ++j) {
      ok = ok && continuation(in[r.taken + j]);
      c = c << 6 | (in[r.taken + j] & 0x3FU);
    }
    if (!ok || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      r.invalid = true;
      break;
    }
    if (c < 0x10000) {
      put_unit(big_endian, static_cast<unsigned>(c), out + r.written);
      r.written += 2;
    } else {
      c -= 0x10000;
      put_unit(big_endian, static_cast<unsigned>(0xD800 + (c >> 10)),
               out + r.written);
      put_unit(big_endian, static_cast<unsigned>(0xDC00 + (c & 0x3FF)),
               out + r.written + 2);
      r.written += 4;
    }
    r.taken += k;
  }
  return r;
}
