#include "utf16.h"

namespace {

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
