// The entry checker, called directly with its output captured: the digit
// values, the scan and its trace, the summary and the rule chain.
#include "vypis.h"

#include "example.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the output of the latest check() call. A linefn is a plain function pointer with no
// context argument, so keep() can reach its buffer only at namespace scope.
std::string got;

// Appends by length, since a traced byte may be NUL, and puts back the newline that a linefn is
// not given.
void keep(const char *p, std::size_t n) {
  got.append(p, n);
  got += '\n';
}

// Clears the buffer first, so no output of an earlier entry leaks in, and returns a copy that a
// later call leaves untouched.
std::string check(const std::string &e) {
  got.clear();
  vypis(e, keep);
  return got;
}

// Splits at each newline and drops it; text after the last newline is not returned. An empty line
// is kept, so "\ninvalid1\n" gives an empty string and then "invalid1".
std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> v;
  std::size_t b = 0;
  for (std::size_t nl; (nl = s.find('\n', b)) != std::string::npos; b = nl + 1)
    v.push_back(s.substr(b, nl - b));
  return v;
}

// Undoes lines() for text that ends in a newline, so that two lists can be compared, and a
// mismatch printed, as one text.
std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &l : v)
    s += l + '\n';
  return s;
}

TEST(Chtoi, EachClassOfByte) {
  // '/' and ':' are the neighbours of '0' and '9'. For '/' the unsigned subtraction wraps to a
  // huge value, which is above 9 and so gives 10. The bytes from 0x80 up are negative where char
  // is signed.
  const struct {
    char c;
    unsigned want;
  } cases[] = {
      {'0', 0},     {'1', 1},     {'5', 5},     {'9', 9},
      {'/', 10},    {':', 10},    {'a', 10},    {'Z', 10},
      {' ', 10},    {'\t', 10},   {'\r', 10},   {'\0', 10},
      {'\x7f', 10}, {'\x80', 10}, {'\xc3', 10}, {'\xff', 10},
  };
  for (const auto &t : cases)
    EXPECT_EQ(chtoi(t.c), t.want)
        << "byte " << int{static_cast<unsigned char>(t.c)};
}

// The month field 51 gives month 1 and the female flag; the date rules pass, and 8551011234 leaves
// 7 when divided by 11, hence invalid12.
TEST(Vypis, WholeOutputOfAnElevenCharacterEntry) {
  EXPECT_EQ(check("855101/1234"), example);
}

// Every way the scan can stop, with all it writes before the word.
const struct {
  // want is the complete output, echo included, with no summary lines because the scan returns
  // before them. Some rows are built at start-up from example_trace, so example.h has to be
  // included above this table.
  std::string entry, want;
} scan_rejections[] = {
    {"", "\ninvalid1\n"},
    {"85510/123", "85510/123\ninvalid1\n"},
    {"1234567890", "1234567890\n0 1 1\n1 1 1\n10 2 2\n12 2 2\n120 3 3\n"
                   "123 3 3\n1230 4 4\n1234 4 4\n12340 5 5\n12345 5 5\n"
                   "123450 6 6\n123456 6 6\ninvalid2\n"},
    {"12/4567890", "12/4567890\n0 1 1\n1 1 1\n10 2 2\n12 2 2\ninvalid3\n"},
    {"/55101/123", "/55101/123\ninvalid3\n"},
    // Positions 0 to 5, 7 and 8 traced, then the second slash.
    {"855101/12/4", "855101/12/4\n" + example_trace_head(16) + "invalid3\n"},
    {"855101/12345", "855101/12345\n" + example_trace + "invalid4\n"},
    // A slash at 11 is a misplaced slash before it is a twelfth byte.
    {"855101/1234/", "855101/1234/\n" + example_trace + "invalid3\n"},
    // Non-digits are traced as 10; the earlier slash rule still wins.
    {"9a01/1/123", "9a01/1/123\n0 9 9\n9 9 9\n90 10 a\n100 10 a\n"
                   "1000 0 0\n1000 0 0\n10000 1 1\n10001 1 1\ninvalid3\n"},
};

// Compares the whole text, so a trace line too many or too few fails just as a wrong word does.
TEST(Vypis, ScanRejections) {
  for (const auto &t : scan_rejections)
    EXPECT_EQ(check(t.entry), t.want) << "entry " << t.entry;
}

// The rule chain, each rule at its boundaries: the five summary lines
// (running value, year, month, day, female flag) and the verdict.
const struct {
  // A byte that is no digit carries into its field and the running value: 9a0101/1234 has year 9 *
  // 10 + 10 = 100. In 200101/000\r the carriage return is an eleventh byte, adding 10 to
  // 2001010000, and the length then gives invalid6.
  std::string entry;
  // Six strings in output order; the tests index them, with the date at 1 to 3 and the word at 5.
  // Numbers carry no leading zeros, so 000101/123 runs to 101123. A month field of 13 counts as
  // female and becomes 13 - 50 = -37.
  std::vector<std::string> tail;
} rule_chain[] = {
    {"200101/000", {"200101000", "20", "1", "1", "0", "boy"}},
    {"205101/000", {"205101000", "20", "1", "1", "1", "girl"}},
    {"100101/123", {"100101123", "10", "1", "1", "0", "invalid5"}},
    {"190101/123", {"190101123", "19", "1", "1", "0", "invalid5"}},
    {"150101/1234", {"1501011234", "15", "1", "1", "0", "invalid5"}},
    {"200101/1234", {"2001011234", "20", "1", "1", "0", "invalid6"}},
    {"300101/1234", {"3001011234", "30", "1", "1", "0", "invalid6"}},
    {"530101/1234", {"5301011234", "53", "1", "1", "0", "invalid6"}},
    {"000101/123", {"101123", "0", "1", "1", "0", "invalid6a"}},
    {"050101/123", {"50101123", "5", "1", "1", "0", "invalid6a"}},
    {"540101/123", {"540101123", "54", "1", "1", "0", "invalid6a"}},
    {"550101/123", {"550101123", "55", "1", "1", "0", "invalid6a"}},
    {"200001/123", {"200001123", "20", "0", "1", "0", "invalid7"}},
    {"201201/123", {"201201123", "20", "12", "1", "0", "boy"}},
    {"201301/123", {"201301123", "20", "-37", "1", "1", "invalid7"}},
    {"205001/123", {"205001123", "20", "0", "1", "1", "invalid7"}},
    {"206201/123", {"206201123", "20", "12", "1", "1", "girl"}},
    {"206301/123", {"206301123", "20", "13", "1", "1", "invalid7"}},
    {"300100/123", {"300100123", "30", "1", "0", "0", "invalid8"}},
    {"300131/123", {"300131123", "30", "1", "31", "0", "boy"}},
    {"300132/123", {"300132123", "30", "1", "32", "0", "invalid8"}},
    {"480229/123", {"480229123", "48", "2", "29", "0", "boy"}},
    {"480230/123", {"480230123", "48", "2", "30", "0", "invalid9"}},
    {"490228/123", {"490228123", "49", "2", "28", "0", "boy"}},
    {"490229/123", {"490229123", "49", "2", "29", "0", "invalid10"}},
    {"525229/123", {"525229123", "52", "2", "29", "1", "girl"}},
    {"000229/0002", {"2290002", "0", "2", "29", "0", "boy"}},
    {"300430/123", {"300430123", "30", "4", "30", "0", "boy"}},
    {"300431/123", {"300431123", "30", "4", "31", "0", "invalid11"}},
    {"300631/123", {"300631123", "30", "6", "31", "0", "invalid11"}},
    {"300931/123", {"300931123", "30", "9", "31", "0", "invalid11"}},
    {"301131/123", {"301131123", "30", "11", "31", "0", "invalid11"}},
    {"305431/123", {"305431123", "30", "4", "31", "1", "invalid11"}},
    {"301231/123", {"301231123", "30", "12", "31", "0", "boy"}},
    {"050101/1234", {"501011234", "5", "1", "1", "0", "invalid12"}},
    {"090101/1234", {"901011234", "9", "1", "1", "0", "invalid12"}},
    {"855101/0006", {"8551010006", "85", "1", "1", "1", "girl"}},
    {"990101/0009", {"9901010009", "99", "1", "1", "0", "boy"}},
    {"9a0101/1234", {"10001011234", "100", "1", "1", "0", "invalid12"}},
    {"200101/000\r", {"2001010010", "20", "1", "1", "0", "invalid6"}},
    // Two rules broken at once: the first in the chain gives its word.
    {"150001/123", {"150001123", "15", "0", "1", "0", "invalid5"}},
    {"300001/1234", {"3000011234", "30", "0", "1", "0", "invalid6"}},
    {"550001/123", {"550001123", "55", "0", "1", "0", "invalid6a"}},
    {"203132/123", {"203132123", "20", "-19", "32", "1", "invalid7"}},
    {"200032/123", {"200032123", "20", "0", "32", "0", "invalid7"}},
    {"555001/1234", {"5550011234", "55", "0", "1", "1", "invalid7"}},
    {"480232/123", {"480232123", "48", "2", "32", "0", "invalid8"}},
    {"490232/123", {"490232123", "49", "2", "32", "0", "invalid8"}},
    {"300432/123", {"300432123", "30", "4", "32", "0", "invalid8"}},
    {"050100/1234", {"501001234", "5", "1", "0", "0", "invalid8"}},
    // Would pass but for a byte that is no digit.
    {"200101/abc", {"200102110", "20", "1", "1", "0", "invalid13"}},
    {"200a01/000", {"201001000", "20", "10", "1", "0", "invalid13"}},
    {"1a0101/123", {"200101123", "20", "1", "1", "0", "invalid13"}},
    {"540101/000\r", {"5401010010", "54", "1", "1", "0", "invalid13"}},
    {"205101/00 ", {"205101010", "20", "1", "1", "1", "invalid13"}},
};

TEST(Vypis, RuleChain) {
  for (const auto &t : rule_chain) {
    // A ten-byte entry gives 1 + 18 + 6 = 25 lines, an eleven-byte one 27. The count is asserted
    // before the last six are sliced off, as a shorter list would put end() - 6 out of range.
    // Entries here must hold no newline, which would split their echo.
    const auto v = lines(check(t.entry));
    // the echo, two trace lines for each position but the slash, the tail
    ASSERT_EQ(v.size(), 1 + 2 * (t.entry.size() - 1) + 6) << t.entry;
    EXPECT_EQ(v.front(), t.entry);
    EXPECT_EQ(joined({v.end() - 6, v.end()}), joined(t.tail))
        << "entry " << t.entry;
  }
}

TEST(Vypis, RawBytesAreTracedUnchanged) {
  // The explicit length keeps the NUL and what follows it; built from the bare literal, the string
  // would end there. The NUL counts as 10, making the day 0 * 10 + 10 = 10, a valid date, so only
  // the last rule rejects it.
  const std::string e("20010\0/000", 10);
  EXPECT_EQ(check(e), e +
                          "\n0 2 2\n2 2 2\n20 0 0\n20 0 0\n200 0 0\n200 0 0\n"
                          "2000 1 1\n2001 1 1\n20010 0 0\n20010 0 0\n" +
                          std::string("200100 10 \0\n200110 10 \0\n", 24) +
                          "2001100 0 0\n2001100 0 0\n20011000 0 0\n"
                          "20011000 0 0\n200110000 0 0\n200110000 0 0\n"
                          "200110000\n20\n1\n10\n0\ninvalid13\n");
  // Each of the two bytes counts as 10, so the day is 10 * 10 + 10 = 110 and invalid8 comes before
  // the non-digit rule is reached.
  EXPECT_EQ(check("2001\xc3\xa1/000"),
            "2001\xc3\xa1/000\n0 2 2\n2 2 2\n20 0 0\n20 0 0\n200 0 0\n"
            "200 0 0\n2000 1 1\n2001 1 1\n20010 10 \xc3\n20020 10 \xc3\n"
            "200200 10 \xa1\n200210 10 \xa1\n2002100 0 0\n2002100 0 0\n"
            "20021000 0 0\n20021000 0 0\n200210000 0 0\n200210000 0 0\n"
            "200210000\n20\n1\n110\n0\ninvalid8\n");
}

// judge() gives the verdict word of the trace, and the summary's date
// fields where the scan passed, for every case of the tables above.
TEST(Judge, TheVerdictAndFieldsOfTheTrace) {
  for (const auto &t : scan_rejections) {
    const verdict v = judge(t.entry);
    const auto want = lines(t.want);
    // The verdict is the last line of the expected output, whatever trace precedes it.
    EXPECT_EQ(v.word, want.back()) << "entry " << t.entry;
    // The scan returns before summary() is called, which alone sets the flag, so it keeps its
    // initial false.
    EXPECT_FALSE(v.scanned) << "entry " << t.entry;
  }
  for (const auto &t : rule_chain) {
    const verdict v = judge(t.entry);
    EXPECT_EQ(v.word, t.tail[5]) << "entry " << t.entry;
    EXPECT_TRUE(v.scanned) << "entry " << t.entry;
    // The table holds text, so the fields are converted to decimal, which keeps the sign of a
    // month such as -37.
    EXPECT_EQ(std::to_string(v.year), t.tail[1]) << "entry " << t.entry;
    EXPECT_EQ(std::to_string(v.month), t.tail[2]) << "entry " << t.entry;
    EXPECT_EQ(std::to_string(v.day), t.tail[3]) << "entry " << t.entry;
  }
}

TEST(Judge, BirthYear) {
  // The century changes between 9 and 20 here; years 10 to 19 are left out because an entry with
  // one is never judged "boy" or "girl". The pair 53 and 54 shows that the change in serial length
  // does not affect the century.
  const struct {
    std::int16_t year;
    int want;
  } cases[] = {{0, 2000},  {9, 2009},  {20, 1920},
               {53, 1953}, {54, 1954}, {99, 1999}};
  for (const auto &t : cases)
    EXPECT_EQ(birth_year(t.year), t.want) << "year " << t.year;
}

} // namespace
