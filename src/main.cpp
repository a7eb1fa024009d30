// rcheck: reads birth numbers from standard input, one per line, until a
// line "end", and writes the trace and verdict of each to standard output.
#include "io.h"
#include "vypis.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/stat.h>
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
  // The memory of a line much longer than the read buffer is given back,
  // not kept for the short lines that follow.
  if (a.capacity() > sizeof buf)
    std::string().swap(a);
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

// Ends the run with the line, a literal, on standard error.
template <std::size_t N>
[[noreturn]] void refuse(const char (&line)[N], int status) {
  fail(line, N - 1, status);
}

// rcheck takes no argument; "--", the end of options, is allowed.
void arguments(int argc, char **argv) {
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]) != "--"))
    refuse("usage: rcheck < file\n", 2);
}

// Refuses to read a regular file that the output goes to, as long as there
// is something left to read: the output would be read back as input, or
// overwrite the input not yet read.
void distinct() {
  struct stat in {};
  struct stat out {};
  if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
      !S_ISREG(in.st_mode) || in.st_dev != out.st_dev ||
      in.st_ino != out.st_ino)
    return;
  const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at >= 0 && at < in.st_size)
    refuse("rcheck: input file is output file\n", 1);
}

[[noreturn]] void too_long() {
  errno = ENOMEM;
  die("line too long");
}

} // namespace

int main(int argc, char **argv) {
  arguments(argc, argv);
  distinct();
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
        break;
      }
      vypis(a);
    }
  } catch (const std::bad_alloc &) {
    too_long();
  } catch (const std::length_error &) { // past the string's maximum size
    too_long();
  }
  closeout();
  return 0;
}
