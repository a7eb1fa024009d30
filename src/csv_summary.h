// rcheck-csv's --summary: the rows checked and how many got each verdict,
// with the first row of each, written to standard error at the end of the
// run.
#ifndef RCHECK_CSV_SUMMARY_H
#define RCHECK_CSV_SUMMARY_H

#include "official.h"

#include <cstddef>
#include <string>
#include <string_view>

class summary {
public:
  // A row checked, row r of the file beginning on line l: the verdict it
  // got, and where --official is given the law's.
  void count(std::string_view word, std::size_t r, std::size_t l);
  void count_official(std::string_view word, std::size_t r, std::size_t l);
  // A cell of ten digits alone; one of nine digits alone that passes
  // rcheck's rules once a lost leading 0 is given back.
  void ten_digits() { ++ten_; }
  void nine_digits_zero_lost(std::size_t r, std::size_t l) { nine_.add(r, l); }
  // Writes the counts to standard error.
  void report() const;

private:
  struct tally {
    std::size_t n = 0, row = 0, line = 0; // how many, and the first
    void add(std::size_t r, std::size_t l) {
      if (n++ == 0) {
        row = r;
        line = l;
      }
    }
  };
  static void line(std::string &s, int width, const tally &t,
                   std::string_view what);

  // The verdict words, in the order of the rules.
  static constexpr std::string_view words_[] = {
      "boy",       "girl",      "invalid1",  "invalid2", "invalid3", "invalid4",
      "invalid5",  "invalid6",  "invalid6a", "invalid7", "invalid8", "invalid9",
      "invalid10", "invalid11", "invalid12", "invalid13"};
  static constexpr std::size_t word_count = sizeof words_ / sizeof words_[0];
  static constexpr std::size_t official_count =
      sizeof official_words / sizeof official_words[0];

  std::size_t rows_ = 0, ten_ = 0;
  tally counts_[word_count], official_[official_count], nine_;
};

#endif
