// The entry checker: one birth number in, its trace and verdict out.
#ifndef RCHECK_VYPIS_H
#define RCHECK_VYPIS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The layout of an entry: YYMMDD/SSS or YYMMDD/SSSS.
constexpr std::size_t slash_at = 6;
constexpr std::size_t short_length = 10; // three serial digits
constexpr std::size_t long_length = 11;  // four serial digits

// Takes one output line: n bytes at p, without the newline that ends it.
using linefn = void (*)(const char *p, std::size_t n);

// The digit value of a byte: '0' to '9' give 0 to 9, every other byte 10.
// Inline: the scan calls it for every position.
inline unsigned chtoi(char c) {
  const unsigned v = unsigned{static_cast<unsigned char>(c)} - unsigned{'0'};
  return v <= 9 ? v : 10;
}

// Checks one entry (a line without its newline) and writes its echo,
// digit trace, summary and verdict to standard output, each line in one
// write.  A failed write ends the process.
void vypis(std::string e);

// The same, handing every line to out instead of standard output.
void vypis(std::string e, linefn out);

// What the check of an entry finds, without its trace: the verdict word
// that vypis ends with, and, where the scan passed, the date fields of the
// summary (the month without a woman's 50).
struct verdict {
  std::string_view word; // "boy", "girl" or a rejection code
  bool scanned;          // the scan passed and the fields below are set
  std::int16_t year, month, day;
};

// Checks one entry by the same rules as vypis, writing nothing.
verdict judge(std::string_view e);

// judge() reads no byte of an entry past this many: every rule has been
// decided by the byte after the last serial digit, so a longer entry gets
// the verdict of its first judged_length bytes.
constexpr std::size_t judged_length = long_length + 1;

// The four-digit year of birth of an entry judged "boy" or "girl", whose
// year field is y: years before the nine-digit ones are of the 2000s, all
// others of the 1900s.
int birth_year(std::int16_t y);

#endif
