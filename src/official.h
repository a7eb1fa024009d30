// The official scheme of birth numbers: the verdict of the law, beside
// rcheck's own rules, for rcheck-csv's --official.
//
// A number is nine or ten digits, with at most one slash after the sixth:
// YYMMDD, then the serial digits.  A woman's month has 50 added; in Czech
// law, a man's or a woman's month may have 20 more where a day's numbers
// ran out.  Nine digits are of births before 1954, YY 00-53 for 1900-1953
// and 54-99 for 1854-1899, and have no check digit.  Ten digits are of
// births from 1954 on, YY 54-99 for 1954-1999 and 00-53 for 2000-2053,
// and their number is divisible by 11, but where its first nine digits
// leave 10 and the last is 0, which passes for births up to 1985.
#ifndef RCHECK_OFFICIAL_H
#define RCHECK_OFFICIAL_H

#include <string_view>

enum class law { czech, slovak };

struct calendar_date {
  int year, month, day;
};

struct official_verdict {
  // "boy" or "girl" where the number keeps the law, else the first rule
  // it breaks: "format", "month", "date", "future" or "checksum".
  std::string_view word;
  calendar_date born; // set where the word is "boy" or "girl"
};

// The words that official() gives, in the order of its rules.
constexpr std::string_view official_words[] = {
    "boy", "girl", "format", "month", "date", "future", "checksum"};

// The number in cell, after the blanks (spaces and tabs) around it are
// dropped, by the law l, on the day today (which itself passes).
official_verdict official(std::string_view cell, law l, calendar_date today);

#endif
