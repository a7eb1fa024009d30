// rcheck-csv's --summary: the rows checked and how many got each verdict,
// written to standard error at the end of the run.
#ifndef RCHECK_CSV_SUMMARY_H
#define RCHECK_CSV_SUMMARY_H

#include <cstddef>
#include <string_view>

class summary {
public:
  // A row checked: the verdict it got, and of a cell of digits alone how
  // many digits it holds (else 0).
  void count(std::string_view word, std::size_t digits);
  // Writes the counts to standard error.
  void write() const;

private:
  // The verdict words, in the order of the rules.
  static constexpr std::string_view words_[] = {
      "boy",       "girl",      "invalid1",  "invalid2", "invalid3", "invalid4",
      "invalid5",  "invalid6",  "invalid6a", "invalid7", "invalid8", "invalid9",
      "invalid10", "invalid11", "invalid12", "invalid13"};
  static constexpr std::size_t word_count = sizeof words_ / sizeof words_[0];

  std::size_t rows_ = 0, counts_[word_count] = {}, nine_ = 0, ten_ = 0;
};

#endif
