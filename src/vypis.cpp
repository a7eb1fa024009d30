#include "vypis.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

unsigned chtoi(char c) {
  const unsigned v = unsigned{static_cast<unsigned char>(c)} - 48U;
  return v <= 9 ? v : 10;
}

void die(const char *what) {
  const char *why = std::strerror(errno);
  std::string m = "rcheck: ";
  m += what;
  m += ": ";
  m += why;
  m += '\n';
  // Nothing more can be done if standard error fails too.
  (void)!write(STDERR_FILENO, m.data(), m.size());
  std::exit(1);
}

void await(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0)
    if (errno != EINTR)
      return; // the retried call reports the error
}

namespace {

// Hands one whole line to standard output.  A line that fits the buffer
// goes out in one write(2); a longer one in one writev(2), so that a huge
// entry is never copied just to put a newline after it.
void tostdout(const char *p, std::size_t n) {
  char b[4096];
  iovec v[2];
  int nv;
  if (n < sizeof b) {
    std::memcpy(b, p, n);
    b[n] = '\n';
    v[0] = {b, n + 1};
    nv = 1;
  } else {
    v[0] = {const_cast<char *>(p), n};
    v[1] = {const_cast<char *>("\n"), 1};
    nv = 2;
  }
  iovec *q = v;
  for (;;) {
    const ssize_t w = nv == 1 ? write(STDOUT_FILENO, q->iov_base, q->iov_len)
                              : writev(STDOUT_FILENO, q, nv);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        await(STDOUT_FILENO, POLLOUT);
        continue;
      }
      die("write error");
    }
    // A short write leaves the rest of the line to go out next.
    auto k = static_cast<std::size_t>(w);
    while (nv > 0 && k >= q->iov_len) {
      k -= q->iov_len;
      ++q;
      --nv;
    }
    if (nv == 0)
      return;
    q->iov_base = static_cast<char *>(q->iov_base) + k;
    q->iov_len -= k;
  }
}

// Writes v in decimal at p and returns the end.
char *put(char *p, std::int64_t v) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  char t[20];
  int n = 0;
  do {
    t[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n > 0)
    *p++ = t[--n];
  return p;
}

void say(linefn out, std::string_view w) { out(w.data(), w.size()); }

void number(linefn out, std::int64_t v) {
  char b[24];
  out(b, static_cast<std::size_t>(put(b, v) - b));
}

// One trace line: the running value, the digit value and the byte itself.
void trace(linefn out, std::int64_t r, unsigned d, char c) {
  char b[48];
  char *p = put(b, r);
  *p++ = ' ';
  p = put(p, d);
  *p++ = ' ';
  *p++ = c;
  out(b, static_cast<std::size_t>(p - b));
}

std::int16_t field(const std::string &e, std::size_t i) {
  return static_cast<std::int16_t>(10 * chtoi(e[i]) + chtoi(e[i + 1]));
}

} // namespace

void vypis(std::string e) { vypis(std::move(e), tostdout); }

void vypis(std::string e, linefn out) {
  out(e.data(), e.size());
  const std::size_t len = e.size();
  if (len < 10) {
    say(out, "invalid1");
    return;
  }

  // The scan: every position but the slash at 6 is a digit position that
  // feeds the running value; a byte other than 0-9 counts as 10.
  std::int64_t r = 0;
  bool nondigit = false;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = e[i];
    if (i == 6 && c == '/')
      continue;
    r *= 10;
    if (i == 6) {
      say(out, "invalid2");
      return;
    }
    if (c == '/') {
      say(out, "invalid3");
      return;
    }
    if (i > 10) {
      say(out, "invalid4");
      return;
    }
    const unsigned d = chtoi(c);
    nondigit = nondigit || d > 9;
    trace(out, r, d, c);
    r += d;
    trace(out, r, d, c);
  }

  const std::int16_t y = field(e, 0);
  std::int16_t m = field(e, 2);
  const std::int16_t day = field(e, 4);
  const bool female = m > 12;
  if (female)
    m = static_cast<std::int16_t>(m - 50);

  number(out, r);
  number(out, y);
  number(out, m);
  number(out, day);
  say(out, female ? "1" : "0");

  std::string_view w;
  if (y >= 10 && y <= 19)
    w = "invalid5";
  else if (y >= 10 && y <= 53 && len > 10)
    w = "invalid6";
  else if ((y <= 9 || y > 53) && len <= 10)
    w = "invalid6a";
  else if (m < 1 || m > 12)
    w = "invalid7";
  else if (day < 1 || day > 31)
    w = "invalid8";
  else if (m == 2 && y % 4 == 0 && day > 29)
    w = "invalid9";
  else if (m == 2 && y % 4 != 0 && day > 28)
    w = "invalid10";
  else if ((m == 4 || m == 6 || m == 9 || m == 11) && day > 30)
    w = "invalid11";
  else if (len == 11 && r % 11 != 0)
    w = "invalid12";
  else if (nondigit) // would pass, but holds a byte that is no digit
    w = "invalid13";
  else
    w = female ? "girl" : "boy";
  say(out, w);
}
