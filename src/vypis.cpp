#include "vypis.h"

#include "io.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

unsigned chtoi(char c) {
  const unsigned v = unsigned{static_cast<unsigned char>(c)} - unsigned{'0'};
  return v <= 9 ? v : 10;
}

namespace {

// The rules' constants, each named once.  An entry is laid out YYMMDD/SSS
// or YYMMDD/SSSS.
constexpr std::size_t slash_at = 6;
constexpr std::size_t short_length = 10; // three serial digits
constexpr std::size_t long_length = 11;  // four serial digits
constexpr std::int16_t months = 12;
constexpr std::int16_t female_offset = 50; // added to a woman's month
// Years in this range are always rejected.
constexpr std::int16_t rejected_first = 10;
constexpr std::int16_t rejected_last = 19;
// Years in this range take three serial digits, all others four.
constexpr std::int16_t nine_digit_first = 10;
constexpr std::int16_t nine_digit_last = 53;
// A year divisible by this is a leap year.
constexpr std::int16_t leap_every = 4;
// An entry with four serial digits passes only if its running value is
// divisible by this.
constexpr std::int64_t divisor = 11;

void say(linefn out, std::string_view w) { out(w.data(), w.size()); }

// A line holding v in decimal alone.
void number(linefn out, std::int64_t v) {
  char b[24];
  out(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
}

// A trace line: the running value r, the digit value d and the byte c,
// separated by single blanks.
void trace(linefn out, std::int64_t r, unsigned d, char c) {
  char b[32];
  char *p = std::to_chars(b, b + 24, r).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 2, d).ptr;
  *p++ = ' ';
  *p++ = c;
  out(b, static_cast<std::size_t>(p - b));
}

std::int16_t field(const std::string &e, std::size_t i) {
  return static_cast<std::int16_t>(10 * chtoi(e[i]) + chtoi(e[i + 1]));
}

} // namespace

void vypis(std::string e) { vypis(std::move(e), write_line); }

void vypis(std::string e, linefn out) {
  out(e.data(), e.size());
  const std::size_t len = e.size();
  if (len < short_length) {
    say(out, "invalid1");
    return;
  }

  // The scan: every position but the slash at 6 is a digit position that
  // feeds the running value; a byte other than 0-9 counts as 10.
  std::int64_t r = 0;
  bool nondigit = false;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = e[i];
    if (i == slash_at && c == '/')
      continue;
    r *= 10;
    if (i == slash_at) {
      say(out, "invalid2");
      return;
    }
    if (c == '/') {
      say(out, "invalid3");
      return;
    }
    if (i >= long_length) {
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
  const bool female = m > months;
  if (female)
    m = static_cast<std::int16_t>(m - female_offset);

  number(out, r);
  number(out, y);
  number(out, m);
  number(out, day);
  say(out, female ? "1" : "0");

  const bool nine_digit = y >= nine_digit_first && y <= nine_digit_last;
  const bool leap = y % leap_every == 0;
  std::string_view w;
  if (y >= rejected_first && y <= rejected_last)
    w = "invalid5";
  else if (nine_digit && len > short_length)
    w = "invalid6";
  else if (!nine_digit && len <= short_length)
    w = "invalid6a";
  else if (m < 1 || m > months)
    w = "invalid7";
  else if (day < 1 || day > 31)
    w = "invalid8";
  else if (m == 2 && leap && day > 29)
    w = "invalid9";
  else if (m == 2 && !leap && day > 28)
    w = "invalid10";
  else if ((m == 4 || m == 6 || m == 9 || m == 11) && day > 30)
    w = "invalid11";
  else if (len == long_length && r % divisor != 0)
    w = "invalid12";
  else if (nondigit) // would pass, but holds a byte that is no digit
    w = "invalid13";
  else
    w = female ? "girl" : "boy";
  say(out, w);
}
