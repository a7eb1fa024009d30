#include "vypis.h"

#include "io.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

// The verdict words are string_view literals, whose length is known
// without a strlen() at the return.
using namespace std::string_view_literals;

// The rules' constants, each named once (the layout in vypis.h).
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
// The days of the months: no month has more than the longest, February
// has one more in a leap year, and the short months have 30.
constexpr std::int16_t longest_month = 31;
constexpr std::int16_t february = 2;
constexpr std::int16_t february_leap = 29;
constexpr std::int16_t february_common = 28;
constexpr std::int16_t short_month_days = 30;
constexpr bool short_month(std::int16_t m) {
  return m == 4 || m == 6 || m == 9 || m == 11;
}

// The lines of a check, handed to a line function: the echo, the trace,
// the summary and the verdict.
struct lines_to {
  linefn out;

  void say(std::string_view w) const { out(w.data(), w.size()); }

  // A line holding v in decimal alone.
  void number(std::int64_t v) const {
    char b[24];
    out(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, v).ptr - b));
  }

  void echo(std::string_view e) const { say(e); }

  // A trace line: the running value r, the digit value d and the byte c,
  // separated by single blanks.
  void trace(std::int64_t r, unsigned d, char c) const {
    char b[32];
    char *p = std::to_chars(b, b + 24, r).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 2, d).ptr;
    *p++ = ' ';
    *p++ = c;
    out(b, static_cast<std::size_t>(p - b));
  }

  void summary(std::int64_t r, std::int16_t y, std::int16_t m, std::int16_t day,
               bool female) const {
    number(r);
    number(y);
    number(m);
    number(day);
    say(female ? "1" : "0");
  }
};

// No lines at all: only the date fields are kept, for judge().
struct fields_of {
  verdict &v;

  static void echo(std::string_view /*e*/) {}
  static void trace(std::int64_t /*r*/, unsigned /*d*/, char /*c*/) {}
  void summary(std::int64_t /*r*/, std::int16_t y, std::int16_t m,
               std::int16_t day, bool /*female*/) const {
    v.scanned = true;
    v.year = y;
    v.month = m;
    v.day = day;
  }
};

std::int16_t field(std::string_view e, std::size_t i) {
  return static_cast<std::int16_t>(10 * chtoi(e[i]) + chtoi(e[i + 1]));
}

// The check of one entry, the same for every program: the scan, the date
// fields and the rule chain, showing each step to t and returning the
// verdict word.
template <class Lines>
std::string_view check(std::string_view e, const Lines &t) {
  t.echo(e);
  const std::size_t len = e.size();
  if (len < short_length)
    return "invalid1"sv;

  // The scan: every position but the slash at 6 is a digit position that
  // feeds the running value; a byte other than 0-9 counts as 10.
  std::int64_t r = 0;
  bool nondigit = false;
  // Positions are taken in order: the date's six, the slash, then the
  // serial digits, each rejection coming where the scan meets it.  A
  // rejection writes no running value, so it is tested for first.
  const auto digit = [&](std::size_t i) {
    const char c = e[i];
    const unsigned d = chtoi(c);
    nondigit = nondigit || d > 9;
    r *= 10;
    t.trace(r, d, c);
    r += d;
    t.trace(r, d, c);
  };
  for (std::size_t i = 0; i < slash_at; ++i) {
    if (e[i] == '/')
      return "invalid3"sv;
    digit(i);
  }
  if (e[slash_at] != '/')
    return "invalid2"sv;
  for (std::size_t i = slash_at + 1; i < len; ++i) {
    if (e[i] == '/')
      return "invalid3"sv;
    if (i >= long_length)
      return "invalid4"sv;
    digit(i);
  }

  const std::int16_t y = field(e, 0);
  std::int16_t m = field(e, 2);
  const std::int16_t day = field(e, 4);
  const bool female = m > months;
  if (female)
    m = static_cast<std::int16_t>(m - female_offset);
  t.summary(r, y, m, day, female);

  const bool nine_digit = y >= nine_digit_first && y <= nine_digit_last;
  const bool leap = y % leap_every == 0;
  if (y >= rejected_first && y <= rejected_last)
    return "invalid5"sv;
  if (nine_digit && len > short_length)
    return "invalid6"sv;
  if (!nine_digit && len <= short_length)
    return "invalid6a"sv;
  if (m < 1 || m > months)
    return "invalid7"sv;
  if (day < 1 || day > longest_month)
    return "invalid8"sv;
  if (m == february && leap && day > february_leap)
    return "invalid9"sv;
  if (m == february && !leap && day > february_common)
    return "invalid10"sv;
  if (short_month(m) && day > short_month_days)
    return "invalid11"sv;
  if (len == long_length && r % divisor != 0)
    return "invalid12"sv;
  if (nondigit) // would pass, but holds a byte that is no digit
    return "invalid13"sv;
  return female ? "girl"sv : "boy"sv;
}

} // namespace

void vypis(std::string e) { vypis(std::move(e), write_line); }

// The entry is the call's own copy, as main hands it over.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void vypis(std::string e, linefn out) {
  const lines_to t{out};
  t.say(check(e, t));
}

verdict judge(std::string_view e) {
  verdict v{};
  v.word = check(e, fields_of{v});
  return v;
}

int birth_year(std::int16_t y) {
  return y < nine_digit_first ? 2000 + y : 1900 + y;
}
