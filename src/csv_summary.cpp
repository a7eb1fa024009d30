/*
 * Tallies verdicts row by row and sets them out as one text, handed to note() in a single call.
 * Each tally keeps its count and the first row and line, so no row is stored.
 */
#include "csv_summary.h"

#include "io.h"

#include <cstdio>

// A word that is not in words_ still counts as a row, but gets no line in the report.
void summary::count(std::string_view word, std::size_t r, std::size_t l) {
  ++rows_;
  for (std::size_t k = 0; k < word_count; ++k)
    if (words_[k] == word)
      counts_[k].add(r, l);
}

void summary::count_official(std::string_view word, std::size_t r,
                             std::size_t l) {
  for (std::size_t k = 0; k < official_count; ++k)
    if (official_words[k] == word)
      official_[k].add(r, l);
}

// "N what; the first is row R (line L)", or for one "1 what: row R (line
// L)", as the other counts of rows are told.
void summary::line(std::string &s, int width, const tally &t,
                   std::string_view what) {
  char b[64];
  std::snprintf(b, sizeof b, "%*zu ", width, t.n);
  s += b;
  // Appended directly, not through b, which is too short for the longest text.
  s += what;
  std::snprintf(b, sizeof b, "%s row %zu (line %zu)\n",
                t.n == 1 ? ":" : "; the first is", t.row, t.line);
  s += b;
}

void summary::report() const {
  // The total's digits set the width, which aligns the counts: with 1200 rows, 7 is padded to four
  // places.
  const int w = static_cast<int>(std::to_string(rows_).size());
  std::string s;
  char b[64];
  std::snprintf(b, sizeof b, "%*zu %s\n", w, rows_,
                rows_ == 1 ? "row" : "rows");
  s += b;
  for (std::size_t k = 0; k < word_count; ++k)
    if (counts_[k].n > 0)
      line(s, w, counts_[k], words_[k]);
  for (std::size_t k = 0; k < official_count; ++k)
    if (official_[k].n > 0)
      line(s, w, official_[k], "official " + std::string(official_words[k]));
  if (nine_.n > 0 && ten_ > 0)
    line(s, w, nine_,
         "of nine digits alone, beside ten-digit ones, that pass with a "
         "leading 0 given back: a zero lost?");
  note(s);
}
