#include "io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Whether a failed call on a non-blocking descriptor would have blocked.
bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Blocks until fd is ready for events (POLLIN or POLLOUT); for descriptors
// that were left non-blocking by whoever handed them to us.  A wait that
// cannot be made ends the run, as the call it waits for would: retrying
// that call at once would spin.
void await(int fd, short events, const char *what) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR)
      die_errno(what);
}

char buf[block_size];
std::size_t beg, lim; // the bytes read but not yet taken: buf[beg, lim)
bool eof;

// Reads more input into buf; false at end of input.  read(2) returns what
// has arrived, so a line typed or piped in is taken as soon as it is there.
bool fill() {
  beg = 0;
  lim = read_block(STDIN_FILENO, buf, sizeof buf, "read error");
  // Remembered, so that a terminal is not asked again after ^D.
  eof = lim == 0;
  return !eof;
}

// Returns the memory of a long line to the system.  glibc serves a large
// block from the heap, not from a mapping of its own, once a larger one has
// been freed, and keeps what is freed there; trimming hands it back.
void trim() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

const char *program = "rcheck";

} // namespace

std::size_t read_block(int fd, char *p, std::size_t n, const char *what) {
  for (;;) {
    const ssize_t k = read(fd, p, n);
    if (k >= 0)
      return static_cast<std::size_t>(k);
    if (errno == EINTR)
      continue;
    if (!would_block(errno))
      die_errno(what);
    await(fd, POLLIN, what);
  }
}

bool read_line(std::string &line) {
  // The memory of a line longer than the read buffer is given back, not
  // kept for the short lines that follow.
  if (line.capacity() > block_size) {
    std::string().swap(line);
    trim();
  }
  line.clear();
  for (;;) {
    const char *p = buf + beg;
    const std::size_t n = lim - beg;
    if (const void *nl = std::memchr(p, '\n', n)) {
      const auto k =
          static_cast<std::size_t>(static_cast<const char *>(nl) - p);
      line.append(p, k);
      beg += k + 1;
      return true;
    }
    line.append(p, n);
    beg = lim;
    if (eof || !fill())
      return !line.empty();
  }
}

void unread() {
  // Fails harmlessly where the input cannot seek.
  if (lim > beg)
    (void)lseek(STDIN_FILENO, -static_cast<off_t>(lim - beg), SEEK_CUR);
}

void set_program(const char *name) { program = name; }

// The message is formatted in a static buffer and goes out in one write:
// nothing is allocated and the stack is not used, which matters when
// memory is what has run out.  The reason is always whole; a name too
// long for the buffer is cut short.
void die_errno(const char *what) {
  static char m[8192];
  const char *reason = std::strerror(errno);
  const auto room = static_cast<int>(sizeof m - std::strlen(program) -
                                     std::strlen(reason) - sizeof ": : \n");
  const int n = std::snprintf(m, sizeof m, "%s: %.*s: %s\n", program,
                              std::max(room, 0), what, reason);
  (void)!write(
      STDERR_FILENO, m,
      std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof m - 1));
  std::exit(1);
}

void note(std::string_view text) {
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

void fail(std::string_view what, int status) {
  const iovec v[] = {{const_cast<char *>(program), std::strlen(program)},
                     {const_cast<char *>(": "), 2},
                     {const_cast<char *>(what.data()), what.size()},
                     {const_cast<char *>("\n"), 1}};
  (void)!writev(STDERR_FILENO, v, 4);
  std::exit(status);
}

void refuse_same_file(int in) {
  struct stat i {};
  struct stat o {};
  const bool have_in = fstat(in, &i) == 0;
  if (!have_in && errno != EBADF)
    die_errno("read error");
  const bool have_out = fstat(STDOUT_FILENO, &o) == 0;
  if (!have_out && errno != EBADF)
    die_errno("write error");
  if (!have_in || !have_out || !S_ISREG(i.st_mode) || i.st_dev != o.st_dev ||
      i.st_ino != o.st_ino)
    return;
  const off_t at = lseek(in, 0, SEEK_CUR);
  if (at < 0 || at < i.st_size)
    fail("input file is output file", 1);
}

// The line and its newline go out in one writev.  Nothing more can be done
// if standard error fails too.
void die(std::string_view line, int status) {
  const iovec v[] = {{const_cast<char *>(line.data()), line.size()},
                     {const_cast<char *>("\n"), 1}};
  (void)!writev(STDERR_FILENO, v, 2);
  std::exit(status);
}

void close_output() {
  if (close(STDOUT_FILENO) != 0 && errno != EBADF)
    die_errno("write error");
}

namespace {

// Completes the write of the lines in v[0, nv), given what the last call on
// them returned: the rest of a short write goes out next, an interrupted
// or would-block call is made again, and any other error ends the run.  A
// call that takes nothing of a non-empty line would be made again for
// ever; it is taken for a full device instead.
void complete_write(iovec *v, int nv, ssize_t w) {
  for (;;) {
    if (w == 0) {
      errno = ENOSPC;
      die_errno("write error");
    }
    if (w > 0) {
      auto k = static_cast<std::size_t>(w);
      while (nv > 0 && k >= v->iov_len) {
        k -= v->iov_len;
        ++v;
        --nv;
      }
      if (nv == 0)
        return;
      v->iov_base = static_cast<char *>(v->iov_base) + k;
      v->iov_len -= k;
    } else if (would_block(errno)) {
      await(STDOUT_FILENO, POLLOUT, "write error");
    } else if (errno != EINTR) {
      die_errno("write error");
    }
    w = writev(STDOUT_FILENO, v, nv);
  }
}

} // namespace

void write_all(const char *p, std::size_t n) {
  if (n == 0)
    return;
  iovec v{const_cast<char *>(p), n};
  complete_write(&v, 1, write(STDOUT_FILENO, p, n));
}

// A line that fits the buffer is copied there to put its newline after it;
// a longer one, which only a huge entry's echo can be, goes out by writev
// rather than being copied.  The buffer is static, not on the stack, so
// that rcheck runs under the smallest stack limit.
void write_line(const char *p, std::size_t n) {
  static char b[block_size];
  if (n < sizeof b) {
    std::memcpy(b, p, n);
    b[n] = '\n';
    const ssize_t w = write(STDOUT_FILENO, b, n + 1);
    if (w == static_cast<ssize_t>(n + 1))
      return;
    iovec v{b, n + 1};
    complete_write(&v, 1, w);
  } else {
    iovec v[2] = {{const_cast<char *>(p), n}, {const_cast<char *>("\n"), 1}};
    complete_write(v, 2, writev(STDOUT_FILENO, v, 2));
  }
}
