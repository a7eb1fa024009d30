#include "vypis.h"

#include "io.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

unsigned chtoi(char c) {
  const unsigned v = unsigned{static_cast<unsigned char>(c)} - unsigned{'0'};
  return v <= 9 ? v : 10;
}

namespace {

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

void vypis(std::string e) { vypis(std::move(e), write_line); }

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
