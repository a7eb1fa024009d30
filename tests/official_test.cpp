// The official scheme, as the law words it: each rule at its boundaries,
// in both countries, on a fixed day.
#include "official.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr calendar_date today{2026, 12, 18};

struct official_case {
  const char *cell;
  const char *word;
  law l;
  calendar_date born; // where the word is boy or girl
};

const official_case cases[] = {
    // What the number looks like.
    {"855101/0006", "girl", law::czech, {1985, 1, 1}},
    {"8551010006", "girl", law::czech, {1985, 1, 1}},
    {" \t855101/0006 ", "girl", law::czech, {1985, 1, 1}},
    {"\t8551010006\t", "girl", law::slovak, {1985, 1, 1}},
    {"", "format", law::czech, {}},
    {"   ", "format", law::czech, {}},
    {"855101/0006\r", "format", law::czech, {}}, // a CR is no blank
    {"855101-0006", "format", law::czech, {}},
    {"85510/10006", "format", law::czech, {}},  // a slash after the fifth
    {"8551010/006", "format", law::czech, {}},  // or after the seventh
    {"855101//006", "format", law::czech, {}},  // two slashes
    {"855101/00060", "format", law::czech, {}}, // eleven digits
    {"85510100", "format", law::czech, {}},     // eight
    {"855101/", "format", law::czech, {}},
    {"855101/000a", "format", law::czech, {}},
    {"855 101/0006", "format", law::czech, {}}, // a blank inside
    // The month: 50 more for a woman; in Czech law 20 more besides.
    {"851301/0001", "month", law::czech, {}},
    {"850001/0001", "month", law::czech, {}},
    {"856301/0001", "month", law::czech, {}},
    {"853301/0001", "month", law::czech, {}},
    {"858301/0001", "month", law::czech, {}},
    {"852101/0003", "boy", law::czech, {1985, 1, 1}},
    {"852101/0003", "month", law::slovak, {}},
    {"857101/0008", "girl", law::czech, {1985, 1, 1}},
    {"857101/0008", "month", law::slovak, {}},
    {"825101/0009", "girl", law::slovak, {1982, 1, 1}},
    // The calendar: no 30 February, leap days of the right years (1900 was
    // none, 2000 was one), the 31st of a short month.
    {"850230/0001", "date", law::czech, {}},
    {"000229/000", "date", law::czech, {}},
    {"000229/0002", "boy", law::czech, {2000, 2, 29}},
    {"560229/123", "boy", law::czech, {1856, 2, 29}},
    {"520229/000", "boy", law::czech, {1952, 2, 29}},
    {"530229/000", "date", law::czech, {}},
    {"850431/0001", "date", law::czech, {}},
    {"850100/0001", "date", law::czech, {}},
    // The years: nine digits 1854 to 1953, ten digits 1954 to 2053.
    {"531231/123", "boy", law::czech, {1953, 12, 31}},
    {"540101/123", "boy", law::czech, {1854, 1, 1}},
    {"991231/999", "boy", law::czech, {1899, 12, 31}},
    {"000101/000", "boy", law::slovak, {1900, 1, 1}},
    {"540101/0010", "boy", law::czech, {1954, 1, 1}},
    {"991231/0001", "boy", law::czech, {1999, 12, 31}},
    {"000101/0009", "boy", law::czech, {2000, 1, 1}},
    {"531231/0003", "future", law::czech, {}}, // 2053
    // Today passes, tomorrow does not.
    {"261218/0010", "boy", law::czech, {2026, 12, 18}},
    {"261219/0009", "future", law::czech, {}},
    // The check digit: divisible by 11, or remainder 10 and a 0 up to 1985.
    {"855101/0007", "checksum", law::czech, {}},
    {"851231/0060", "boy", law::czech, {1985, 12, 31}},
    {"851231/0060", "boy", law::slovak, {1985, 12, 31}},
    {"860101/0100", "checksum", law::czech, {}},
    {"540101/0000", "boy", law::czech, {1954, 1, 1}},
    // Nine digits have no check digit: any ending passes, 000 too.
    {"205101/000", "girl", law::czech, {1920, 1, 1}},
    {"200101/001", "boy", law::slovak, {1920, 1, 1}},
    // Born in the 2010s and 2020s, which rcheck's own rules refuse.
    {"015101/0002", "girl", law::czech, {2001, 1, 1}},
    {"205101/0005", "girl", law::czech, {2020, 1, 1}},
    // The first rule broken is named: a month before a date, a date before
    // the future, the future before the check digit.
    {"851332/0000", "month", law::czech, {}},
    {"991232/0001", "date", law::czech, {}},
    {"301231/0001", "future", law::czech, {}},
};

TEST(Official, TheLawsRulesInOrder) {
  for (const official_case &c : cases) {
    const official_verdict v = official(c.cell, c.l, today);
    const std::string what = std::string("'") + c.cell + "' in " +
                             (c.l == law::czech ? "Czech" : "Slovak") + " law";
    EXPECT_EQ(v.word, c.word) << what;
    if (v.word == "boy" || v.word == "girl") {
      EXPECT_EQ(v.born.year, c.born.year) << what;
      EXPECT_EQ(v.born.month, c.born.month) << what;
      EXPECT_EQ(v.born.day, c.born.day) << what;
    }
  }
}

} // namespace
