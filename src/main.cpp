// rcheck: reads birth numbers from standard input, one per line, until a
// line "end", and writes the trace and verdict of each to standard output.
#include "io.h"
#include "vypis.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include <poll.h>
#include <unistd.h>

std::string a; // the line last read

namespace {

char buf[64 * 1024];
std::size_t beg, lim; // the bytes read but not yet taken: buf[beg, lim)
bool eof;

// Reads more input into buf; false at end of input.  read(2) returns what
// has arrived, so a line typed or piped in is taken as soon as it is there.
bool fill() {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      beg = 0;
      lim = static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      // Remembered, so that a terminal is not asked again after ^D.
      eof = true;
      return false;
    }
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN) {
      await(STDIN_FILENO, POLLIN);
      continue;
    }
    die("read error");
  }
}

// Reads the next line into a, without its newline.  False at end of input;
// a last line without a newline is still a line.
bool next() {
  a.clear();
  for (;;) {
    const char *p = buf + beg;
    const std::size_t n = lim - beg;
    if (const void *nl = std::memchr(p, '\n', n)) {
      const auto k =
          static_cast<std::size_t>(static_cast<const char *>(nl) - p);
      a.append(p, k);
      beg += k + 1;
      return true;
    }
    a.append(p, n);
    beg = lim;
    if (eof || !fill())
      return !a.empty();
  }
}

} // namespace

int main() {
  // A line is held whole, in a and in the copy handed to vypis, so one too
  // long for the memory we may use ends the run here.  Both allocations
  // come before the line's first output byte, and vypis allocates nothing
  // itself, so every earlier line has been answered in full and nothing of
  // this one is written.
  try {
    while (next()) {
      if (a == "end") {
        // Give back what was read past "end", so that whoever reads the
        // same file next starts on the line after it.  Fails harmlessly on
        // a pipe.
        if (lim > beg)
          (void)lseek(STDIN_FILENO, -static_cast<off_t>(lim - beg), SEEK_CUR);
        return 0;
      }
      vypis(a);
    }
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    die("line too long");
  }
  return 0;
}
