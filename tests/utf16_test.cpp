// UTF-16 to UTF-8 and back: each case written out as bytes, from the
// encodings' rules.
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct decode_case {
  const char *name;
  std::string utf16le; // the same input is tried big-endian, swapped
  std::string utf8;    // what is written
  // Counts whole characters only: conversion stops before a unit it cannot finish or accept, so
  // the caller can offer those bytes again with the next piece.
  std::size_t taken;   // of the input
  bool invalid;
};

// An odd last byte stays where it is, so "a\0b" becomes "\0ab" and still ends in half a unit.
// Writing the bound as i + 1 keeps an empty string from wrapping size() - 1.
std::string swapped(const std::string &s) {
  std::string t = s;
  for (std::size_t i = 0; i + 1 < t.size(); i += 2)
    std::swap(t[i], t[i + 1]);
  return t;
}

TEST(Utf16, ToUtf8) {
  // Lengths are explicit because the inputs hold zero bytes, and literals are split before "b"
  // because it would be read as another hex digit of the escape. The pair 3D D8 00 DE is D83D
  // DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
  const decode_case cases[] = {
      {"ASCII", std::string("a\0,\0", 4), "a,", 4, false},
      {"two and three bytes", std::string("\xE9\x00\x0D\x01\xAC\x20", 6),
       "\xC3\xA9\xC4\x8D\xE2\x82\xAC", 6, false},
      {"a surrogate pair", std::string("\x3D\xD8\x00\xDE", 4),
       "\xF0\x9F\x98\x80", 4, false},
      {"an odd byte left for the next piece", std::string("a\0b", 3), "a", 2,
       false},
      {"the first half of a pair left for the next piece",
       std::string("a\0\x3D\xD8", 4), "a", 2, false},
      {"a second half alone",
       std::string("a\0\x00\xDE"
                   "b\0",
                   6),
       "a", 2, true},
      {"a first half before no second",
       std::string("\x3D\xD8"
                   "b\0",
                   4),
       "", 0, true},
  };
  for (const auto &c : cases) {
    for (const bool big : {false, true}) {
      const std::string in = big ? swapped(c.utf16le) : c.utf16le;
      char out[64];
      const converted r =
          utf16_to_utf8(big, reinterpret_cast<const unsigned char *>(in.data()),
                        in.size(), out, sizeof out);
      // out starts uninitialized, so only the first r.written bytes may be compared.
      EXPECT_EQ(std::string(out, r.written), c.utf8) << c.name << big;
      EXPECT_EQ(r.taken, c.taken) << c.name << big;
      EXPECT_EQ(r.invalid, c.invalid) << c.name << big;
    }
  }
}

struct encode_case {
  const char *name;
  std::string utf8;
  std::string utf16le;
  std::size_t taken;
  // False for E2 82, which a later byte may complete; true for E2 41, which nothing can.
  bool invalid;
};

TEST(Utf16, FromUtf8) {
  // Decoded naively, C0 80 would give 0, ED A0 80 would give D800 and F4 90 80 80 would give
  // 110000, so each must be refused with nothing taken.
  const encode_case cases[] = {
      {"ASCII", "a,", std::string("a\0,\0", 4), 2, false},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       std::string("\xE9\x00\xAC\x20\x3D\xD8\x00\xDE", 8), 9, false},
      {"a sequence cut short, left for the next piece", "a\xE2\x82",
       std::string("a\0", 2), 1, false},
      {"a lone continuation byte", "a\x80", std::string("a\0", 2), 1, true},
      {"an overlong form", "\xC0\x80", "", 0, true},
      {"a surrogate written as UTF-8", "\xED\xA0\x80", "", 0, true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "", 0, true},
      {"cut short by a byte that cannot go on", "\xE2\x41", "", 0, true},
  };
  for (const auto &c : cases) {
    for (const bool big : {false, true}) {
      char out[64];
      const converted r = utf8_to_utf16(
          big, reinterpret_cast<const unsigned char *>(c.utf8.data()),
          c.utf8.size(), out, sizeof out);
      EXPECT_EQ(std::string(out, r.written),
                big ? swapped(c.utf16le) : c.utf16le)
          << c.name << big;
      EXPECT_EQ(r.taken, c.taken) << c.name << big;
      EXPECT_EQ(r.invalid, c.invalid) << c.name << big;
    }
  }
}

} // namespace
