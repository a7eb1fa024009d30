#include "csv_summary.h"

#include "io.h"

#include <cstdio>
#include <string>

void summary::count(std::string_view word, std::size_t digits) {
  ++rows_;
  for (std::size_t k = 0; k < word_count; ++k)
    if (words_[k] == word)
      ++counts_[k];
  nine_ += digits == 9 ? 1 : 0;
  ten_ += digits == 10 ? 1 : 0;
}

void summary::write() const {
  const int w = static_cast<int>(std::to_string(rows_).size());
  std::string s;
  char line[128];
  auto add = [&](std::size_t n, const char *what) {
    std::snprintf(line, sizeof line, "%*zu %s\n", w, n, what);
    s += line;
  };
  add(rows_, rows_ == 1 ? "row" : "rows");
  for (std::size_t k = 0; k < word_count; ++k)
    if (counts_[k] > 0)
      add(counts_[k], words_[k].data());
  if (nine_ > 0 && ten_ > 0)
    add(nine_, "of nine digits alone, beside ten-digit ones: a leading "
               "zero lost? (see --slash in rcheck-csv(1))");
  note(s);
}
