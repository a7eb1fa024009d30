/*
 * Judges one birth number and returns at the first rule it breaks, so the order of the checks
 * decides which word the caller gets. The digits are gathered first, then the month is freed of
 * its offsets, the century is chosen by the count of digits, and the date is held against the
 * calendar and today; the checksum comes last. Later steps lean on earlier ones: days_in() indexes
 * its table by a month already brought to 1-12. Nothing is kept between calls.
 */
#include "official.h"

#include <cstddef>
#include <cstdint>

using namespace std::string_view_literals;

namespace {

// The rules' constants, each named once.
constexpr int female_offset = 50;  // added to a woman's month
constexpr int ran_out_offset = 20; // Czech law: added where numbers ran out
constexpr int last_nine_digit_year = 1953;
constexpr int last_remainder_ten_year = 1985; // check digit 0 for remainder 10
constexpr int divisor = 11;

bool digit(char c) { return c >= '0' && c <= '9'; }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int month, int year) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

bool after(calendar_date a, calendar_date b) {
  if (a.year != b.year)
    return a.year > b.year;
  if (a.month != b.month)
    return a.month > b.month;
  return a.day > b.day;
}

} // namespace

official_verdict official(std::string_view cell, law l, calendar_date today) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!cell.empty() && blank(cell.front()))
    cell.remove_prefix(1);
  while (!cell.empty() && blank(cell.back()))
    cell.remove_suffix(1);
  // The digits, without the slash after the sixth.
  char d[10];
  std::size_t n = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // A slash with nothing after it is not skipped: "123456/" has size 7, so its slash fails the
    // digit test.
    if (cell[i] == '/' && i == 6 && cell.size() > 7)
      continue;
    // Testing n before the store keeps an eleventh digit from being written past d.
    if (!digit(cell[i]) || n == sizeof d)
      return {"format"sv, {}};
    d[n++] = cell[i];
  }
  if (n != 9 && n != 10)
    return {"format"sv, {}};
  const auto pair = [&d](std::size_t i) {
    return 10 * (d[i] - '0') + (d[i + 1] - '0');
  };
  const int yy = pair(0);
  int month = pair(2);
  const int day = pair(4);
  bool female = false;
  const auto in = [](int m, int offset) {
    return m > offset && m <= offset + 12;
  };
  // Month 71 is a woman's month 1 in Czech law; in Slovak law it fits no range below and ends as
  // "month".
  if (in(month, female_offset + ran_out_offset) && l == law::czech) {
    female = true;
    month -= female_offset + ran_out_offset;
  } else if (in(month, female_offset)) {
    female = true;
    month -= female_offset;
  } else if (in(month, ran_out_offset) && l == law::czech) {
    month -= ran_out_offset;
  } else if (!in(month, 0)) {
    return {"month"sv, {}};
  }
  const int century = n == 9 ? (yy <= last_nine_digit_year % 100 ? 1900 : 1800)
                             : (yy > last_nine_digit_year % 100 ? 1900 : 2000);
  const calendar_date born{century + yy, month, day};
  if (day < 1 || day > days_in(month, born.year))
    return {"date"sv, {}};
  if (after(born, today))
    return {"future"sv, {}};
  if (n == 10) {
    // Ten digits reach 9999999999, more than 32 bits hold.
    std::int64_t first = 0;
    for (std::size_t i = 0; i < 9; ++i)
      first = 10 * first + (d[i] - '0');
    const int last = d[9] - '0';
    // As 10 is -1 modulo 11, this holds just when last equals first % 11; a remainder of 10 has no
    // such digit.
    const bool divisible = (first * 10 + last) % divisor == 0;
    const bool remainder_ten = first % divisor == 10 && last == 0 &&
                               born.year <= last_remainder_ten_year;
    if (!divisible && !remainder_ten)
      return {"checksum"sv, {}};
  }
  return {female ? "girl"sv : "boy"sv, born};
}
