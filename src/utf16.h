// UTF-16 to UTF-8 and back, a piece at a time, for rcheck-csv's files in
// UTF-16.  The C library's iconv(3) would need its conversion modules on
// the machine where the program runs, which a static build cannot rely on.
#ifndef RCHECK_UTF16_H
#define RCHECK_UTF16_H

#include <cstddef>

struct converted {
  std::size_t taken;   // input bytes converted
  std::size_t written; // output bytes
  bool invalid;        // stopped at input that is not valid UTF-16 / UTF-8
};

// Converts UTF-16 of the given byte order in in[0, n) to UTF-8 in out, at
// most room bytes (at least 4), as far as whole characters go: a code unit
// cut short or the first half of a surrogate pair at the end is left for
// the next call, with the input that follows it.  A half of a pair alone
// stops it, with invalid set.
converted utf16_to_utf8(bool big_endian, const unsigned char *in, std::size_t n,
                        char *out, std::size_t room);

// Converts UTF-8 in in[0, n) to UTF-16 of the given byte order in out, at
// most room bytes (at least 4), as far as whole characters go; a sequence
// cut short at the end is left for the next call.  A byte that begins no
// valid sequence stops it, with invalid set.
converted utf8_to_utf16(bool big_endian, const unsigned char *in, std::size_t n,
                        char *out, std::size_t room);

#endif
