#include "io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

// The message is formatted on the stack and goes out in one write: nothing
// is allocated, which matters when memory is what has run out.
void die(const char *what) {
  char m[256];
  const int n = std::snprintf(m, sizeof m, "rcheck: %s: %s\n", what,
                              std::strerror(errno));
  if (n > 0) {
    auto k = static_cast<std::size_t>(n);
    if (k >= sizeof m) { // cut short, but still a line
      k = sizeof m - 1;
      m[k - 1] = '\n';
    }
    fail(m, k, 1);
  }
  std::exit(1);
}

void fail(const char *line, std::size_t n, int status) {
  // Nothing more can be done if standard error fails too.
  (void)!write(STDERR_FILENO, line, n);
  std::exit(status);
}

void closeout() {
  if (close(STDOUT_FILENO) != 0 && errno != EBADF)
    die("write error");
}

void await(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR)
      return; // the retried call reports the error
}

namespace {

// Completes the write of the lines in v[0, nv), given what the last call on
// them returned: the rest of a short write goes out next, an interrupted
// or would-block call is made again, and any other error ends the run.  A
// call that takes nothing of a non-empty line would be made again for
// ever; it is taken for a full device instead.
void finish(iovec *v, int nv, ssize_t w) {
  for (;;) {
    if (w == 0) {
      errno = ENOSPC;
      die("write error");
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
    } else if (errno == EAGAIN) {
      await(STDOUT_FILENO, POLLOUT);
    } else if (errno != EINTR) {
      die("write error");
    }
    w = writev(STDOUT_FILENO, v, nv);
  }
}

} // namespace

// A line that fits the buffer is copied there to put its newline after it;
// a longer one, which only a huge entry's echo can be, goes out by writev
// rather than being copied.  The buffer is static, not on the stack, so
// that rcheck runs under the smallest stack limit.
void putline(const char *p, std::size_t n) {
  static char b[64 * 1024];
  if (n < sizeof b) {
    std::memcpy(b, p, n);
    b[n] = '\n';
    const ssize_t w = write(STDOUT_FILENO, b, n + 1);
    if (w == static_cast<ssize_t>(n + 1))
      return;
    iovec v{b, n + 1};
    finish(&v, 1, w);
  } else {
    iovec v[2] = {{const_cast<char *>(p), n}, {const_cast<char *>("\n"), 1}};
    finish(v, 2, writev(STDOUT_FILENO, v, 2));
  }
}
