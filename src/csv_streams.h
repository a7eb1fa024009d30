// rcheck-csv's input and output, a block at a time; UTF-16 is read as
// UTF-8 and written back as it came.
#ifndef RCHECK_CSV_STREAMS_H
#define RCHECK_CSV_STREAMS_H

#include "io.h"
#include "utf16.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The input, a block at a time, as UTF-8 where the file is UTF-16.
class input {
public:
  // Standard input where file is nullptr.
  explicit input(const char *file);
  const char *name() const { return name_; }

  // At least n bytes of the raw input, or all of it where it is shorter.
  std::string_view peek(std::size_t n) {
    while (lim_ - beg_ < n && !eof_)
      fill();
    return {raw_ + beg_, lim_ - beg_};
  }
  void skip(std::size_t n) { beg_ += n; }

  // From here on the input is UTF-16 of that byte order, and read as
  // UTF-8; name is the encoding's name, for a message.
  void decode(bool big_endian, const char *name) {
    utf16_ = true;
    big_endian_ = big_endian;
    encoding_ = name;
  }
  const char *encoding() const { return encoding_; }

  // The next piece of input; empty at its end, which ended() then tells.
  // Where the input is not valid in its encoding, it ends at the last
  // whole character before the fault, and invalid() tells.
  std::string_view next_piece();
  bool ended() const { return ended_; }
  bool invalid() const { return invalid_; }

private:
  void fill(); // reads more raw input after what is left of it

  const char *name_;
  std::string what_;
  int fd_;
  std::size_t beg_ = 0, lim_ = 0; // the raw bytes not yet taken
  bool eof_ = false, ended_ = false, invalid_ = false;
  bool utf16_ = false, big_endian_ = false;
  const char *encoding_ = nullptr;
  static char raw_[block_size];
  static char decoded_[block_size];
};

// Standard output, a block at a time: a file tool writes in as few calls as
// it can.  Where the input was UTF-16, what is written is converted back.
class output {
public:
  // From here on what is written is converted to UTF-16 of that order.
  void encode(bool big_endian) {
    utf16_ = true;
    big_endian_ = big_endian;
  }

  // Most pieces are short and fit: they are copied here, the rest go
  // through more().
  void put(std::string_view s) {
    if (s.size() <= short_piece && sizeof buf_ - n_ >= short_piece) {
      copy_short(buf_ + n_, s.data(), s.size());
      n_ += s.size();
    } else if (s.size() <= sizeof buf_ - n_) {
      std::memcpy(buf_ + n_, s.data(), s.size());
      n_ += s.size();
    } else {
      more(s);
    }
  }
  void flush() {
    const std::size_t n = n_;
    n_ = 0;
    emit(buf_, n);
  }

private:
  // A piece of at most short_piece bytes is copied by two moves of one
  // fixed size, 4, 8, 16 or 32 bytes, which overlap where the piece is
  // shorter than twice that, or byte by byte below 4: a few loads and
  // stores in line instead of a call of memcpy(), which would sort the
  // size out again.
  static constexpr std::size_t short_piece = 64;
  // The n bytes, k <= n <= 2k, as the first k and the last k.
  template <std::size_t k>
  static void overlapping(char *to, const char *from, std::size_t n) {
    std::memcpy(to, from, k);
    std::memcpy(to + n - k, from + n - k, k);
  }
  static void copy_short(char *to, const char *from, std::size_t n) {
    if (n >= 16) {
      if (n >= 32)
        overlapping<32>(to, from, n);
      else
        overlapping<16>(to, from, n);
    } else if (n >= 4) {
      if (n >= 8)
        overlapping<8>(to, from, n);
      else
        overlapping<4>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  // Kept out of put(), so that put() is small enough to be inlined.
  [[gnu::noinline]] void more(std::string_view s);
  void emit(const char *p, std::size_t n);

  std::size_t n_ = 0;
  bool utf16_ = false, big_endian_ = false;
  static char buf_[block_size];
  static char encoded_[block_size];
};

#endif
