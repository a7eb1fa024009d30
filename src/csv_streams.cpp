/*
 * Moves data between descriptors and static buffers a block at a time, turning UTF-16 into UTF-8
 * on the way in and back on the way out. next_piece() returns views into those buffers, so a piece
 * must be used up before the next call. Bytes that end inside a character wait in their buffer
 * until more arrive.
 */
#include "csv_streams.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

char input::raw_[block_size];
char input::decoded_[block_size];
char output::buf_[block_size];
char output::encoded_[block_size];

input::input(const char *file)
    : name_(file ? file : "standard input"),
      what_(std::string(name_) + ": read error"), fd_(STDIN_FILENO) {
  if (file) {
    fd_ = open(file, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      die_errno(file);
  }
  refuse_same_file(fd_);
}

std::string_view input::next_piece() {
  if (!utf16_) {
    // What peek() has read but nobody has taken is handed out first, without another read.
    if (beg_ == lim_)
      fill();
    const std::string_view s(raw_ + beg_, lim_ - beg_);
    beg_ = lim_;
    ended_ = s.empty();
    return s;
  }
  while (!invalid_) {
    const converted c = utf16_to_utf8(
        big_endian_, reinterpret_cast<const unsigned char *>(raw_ + beg_),
        lim_ - beg_, decoded_, sizeof decoded_);
    beg_ += c.taken;
    // Invalid, or at the end a code unit or a pair cut short.
    if (c.invalid || (c.written == 0 && eof_ && beg_ < lim_))
      invalid_ = true;
    // Text converted before a fault still goes out; the next call finds invalid_ set and ends the
    // input.
    if (c.written > 0)
      return {decoded_, c.written};
    if (beg_ == lim_ && eof_)
      break;
    if (!invalid_)
      fill();
  }
  ended_ = true;
  return {};
}

void input::fill() {
  // The untaken bytes move to the front, so that a character split between two blocks is whole
  // after the read.
  std::memmove(raw_, raw_ + beg_, lim_ - beg_);
  lim_ -= beg_;
  beg_ = 0;
  const std::size_t k =
      read_block(fd_, raw_ + lim_, sizeof raw_ - lim_, what_.c_str());
  eof_ = k == 0;
  lim_ += k;
}

void output::more(std::string_view s) {
  flush();
  // Where flush() left bytes behind, s may not go straight out: it would overtake them.
  if (n_ == 0 && s.size() >= sizeof buf_) {
    emit(s.data(), s.size());
    return;
  }
  // Through the buffer, after what flush() left of a character cut short.
  while (!s.empty()) {
    const std::size_t k = std::min(s.size(), sizeof buf_ - n_);
    std::memcpy(buf_ + n_, s.data(), k);
    n_ += k;
    s.remove_prefix(k);
    if (!s.empty())
      flush();
  }
}

void output::emit(const char *p, std::size_t n) {
  if (!utf16_) {
    write_all(p, n);
    return;
  }
  while (n > 0) {
    const converted c =
        utf8_to_utf16(big_endian_, reinterpret_cast<const unsigned char *>(p),
                      n, encoded_, sizeof encoded_);
    write_all(encoded_, c.written);
    p += c.taken;
    n -= c.taken;
    if (c.invalid) { // only valid UTF-8 is handed over: never
      errno = EILSEQ;
      die_errno("write error");
    }
    if (c.written == 0) { // a character cut short: it ends the next piece
      // memmove(), since p may point into buf_ itself when flush() is the caller.
      std::memmove(buf_, p, n);
      n_ = n;
      return;
    }
  }
}
