// rcheck-csv's options, as its command line sets them.
#ifndef RCHECK_CSV_OPTIONS_H
#define RCHECK_CSV_OPTIONS_H

#include "csv_reader.h"
#include "official.h"

#include <charconv>
#include <cstddef>
#include <string_view>

struct options {
  const char *column = nullptr;
  char delimiter = 0; // 0: found from the first records
  dialect format = dialect::csv;
  bool header = true;
  bool born = false;
  bool slash = false;
  bool summary = false;
  bool official = false; // --official: the law's verdict too
  law country = law::czech;
  const char *file = nullptr; // nullptr: standard input
};

// A column's number as -c gives it, counted from 1, or 0 if s is none.
inline std::size_t column_number(std::string_view s) {
  std::size_t n = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() ? n : 0;
}

#endif
