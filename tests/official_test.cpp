// The official scheme, as the law words it: each rule at its boundaries,
// in both countries, on a fixed day.
#include "official.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr calendar_date today{2026, 12, 18};

struct official_case {
  const char *cell;
  law l;
  const char *word;
  calendar_date born; // where the word is boy or girl
};

const official_case cases[] = {
    // What the number looks like.
    {"855101/0006", law::czech, "girl", {1985, 1, 1}},
    {"8551010006", law::czech, "girl", {1985, 1, 1}},
    {" \t855101/0006 ", law::czech, "girl", {1985, 1, 1}},
    {"\t8551010006\t", law::slovak, "girl", {1985, 1, 1}},
    {"", law::czech, "format", {}},
    {"   ", law::czech, "format", {}},
    {"855101/0006\r", law::czech, "format", {}}, // a CR is no blank
    {"855101-0006", law::czech, "format", {}},
    {"85510/10006", law::czech, "format", {}},  // a slash after the fifth
    {"8551010/006", law::czech, "format", {}},  // or after the seventh
    {"855101//006", law::czech, "format", {}},  // two slashes
    {"855101/00060", law::czech, "format", {}}, // eleven digits
    {"85510100", law::czech, "format", {}},     // eight
    {"855101/", law::czech, "format", {}},
    {"855101/000a", law::czech, "format", {}},
    {"855 101/0006", law::czech, "format", {}}, // a blank inside
    // The month: 50 more for a woman; in Czech law 20 more besides.
    {"851301/0001", law::czech, "month", {}},
    {"850001/0001", law::czech, "month", {}},
    {"856301/0001", law::czech, "month", {}},
    {"853301/0001", law::czech, "month", {}},
    {"858301/0001", law::czech, "month", {}},
    {"852101/0003", law::czech, "boy", {1985, 1, 1}},
    {"852101/0003", law::slovak, "month", {}},
    {"857101/0008", law::czech, "girl", {1985, 1, 1}},
    {"857101/0008", law::slovak, "month", {}},
    {"825101/0009", law::slovak, "girl", {1982, 1, 1}},
    // The calendar: no 30 February, leap days of the right years (1900 was
    // none, 2000 was one), the 31st of a short month.
    {"850230/0001", law::czech, "date", {}},
    {"000229/000", law::czech, "date", {}},
    {"000229/0002", law::czech, "boy", {2000, 2, 29}},
    {"560229/123", law::czech, "boy", {1856, 2, 29}},
    {"520229/000", law::czech, "boy", {1952, 2, 29}},
    {"530229/000", law::czech, "date", {}},
    {"850431/0001", law::czech, "date", {}},
    {"850100/0001", law::czech, "date", {}},
    // The years: nine digits 1854 to 1953, ten digits 1954 to 2053.
    {"531231/123", law::czech, "boy", {1953, 12, 31}},
    {"540101/123", law::czech, "boy", {1854, 1, 1}},
    {"991231/999", law::czech, "boy", {1899, 12, 31}},
    {"000101/000", law::slovak, "boy", {1900, 1, 1}},
    {"540101/0010", law::czech, "boy", {1954, 1, 1}},
    {"991231/0001", law::czech, "boy", {1999, 12, 31}},
    {"000101/0009", law::czech, "boy", {2000, 1, 1}},
    {"531231/0003", law::czech, "future", {}}, // 2053
    // Today passes, tomorrow does not.
    {"261218/0010", law::czech, "boy", {2026, 12, 18}},
    {"261219/0009", law::czech, "future", {}},
    // The check digit: divisible by 11, or remainder 10 and a 0 up to 1985.
    {"855101/0007", law::czech, "checksum", {}},
    {"851231/0060", law::czech, "boy", {1985, 12, 31}},
    {"851231/0060", law::slovak, "boy", {1985, 12, 31}},
    {"860101/0100", law::czech, "checksum", {}},
    {"540101/0000", law::czech, "boy", {1954, 1, 1}},
    // Nine digits have no check digit: any ending passes, 000 too.
    {"205101/000", law::czech, "girl", {1920, 1, 1}},
    {"200101/001", law::slovak, "boy", {1920, 1, 1}},
    // Born in the 2010s and 2020s, which rcheck's own rules refuse.
    {"015101/0002", law::czech, "girl", {2001, 1, 1}},
    {"205101/0005", law::czech, "girl", {2020, 1, 1}},
    // The first rule broken is named: a month before a date, a date before
    // the future, the future before the check digit.
    {"851332/0000", law::czech, "month", {}},
    {"991232/0001", law::czech, "date", {}},
    {"301231/0001", law::czech, "future", {}},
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
