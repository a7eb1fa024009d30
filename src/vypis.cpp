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

// Completes the write of the lines in v[0, nv), given what the last call on
// them returned: the rest of a short write goes out next, an interrupted
// or would-block call is made again, and any other error ends the run.
void finish(iovec *v, int nv, ssize_t w) {
  for (;;) {
    if (w >= 0) {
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

// Hands one whole line to standard output.  A line that fits the buffer
// goes out in one write(2); a longer one in one writev(2), so that a huge
// entry is never copied just to put a newline after it.
void tostdout(const char *p, std::size_t n) {
  char b[64 * 1024];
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

// Adds 10 to the decimal number t[0, k), whose last digit is 0: the part
// before that digit goes up by one.  Returns the new length.
std::size_t addten(char *t, std::size_t k) {
  std::size_t j = k - 1;
  while (j > 0 && t[j - 1] == '9')
    t[--j] = '0';
  if (j > 0) {
    ++t[j - 1];
    return k;
  }
  std::memmove(t + 1, t, k);
  t[0] = '1';
  return k + 1;
}

// Completes the trace line whose running value is t[0, k): one blank, the
// digit value d, one blank, the byte c.  Returns the line's length.
std::size_t traced(char *t, std::size_t k, unsigned d, char c) {
  char *p = t + k;
  *p++ = ' ';
  if (d > 9) {
    *p++ = '1';
    d = 0;
  }
  *p++ = static_cast<char>('0' + d);
  *p++ = ' ';
  *p++ = c;
  return static_cast<std::size_t>(p - t);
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
  // The running value is kept in decimal as well, at the head of the trace
  // line, where multiplying by 10 and adding a digit are a byte or two.
  std::int64_t r = 0;
  char t[32] = {'0'};
  std::size_t k = 1; // t[0, k) is r in decimal
  bool nondigit = false;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = e[i];
    if (i == 6 && c == '/')
      continue;
    if (r != 0)
      t[k++] = '0';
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
    out(t, traced(t, k, d, c));
    r += d;
    if (d > 9)
      k = addten(t, k);
    else
      t[k - 1] = static_cast<char>('0' + d);
    out(t, traced(t, k, d, c));
  }

  const std::int16_t y = field(e, 0);
  std::int16_t m = field(e, 2);
  const std::int16_t day = field(e, 4);
  const bool female = m > 12;
  if (female)
    m = static_cast<std::int16_t>(m - 50);

  out(t, k);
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
