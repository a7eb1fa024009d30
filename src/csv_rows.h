// rcheck-csv's rows: each record checked in its column and written again
// as it was, with what is appended to it.
#ifndef RCHECK_CSV_ROWS_H
#define RCHECK_CSV_ROWS_H

#include "csv_options.h"
#include "csv_reader.h"
#include "csv_streams.h"
#include "csv_summary.h"
#include "official.h"
#include "vypis.h"

#include <cstddef>
#include <string>
#include <string_view>

class checker {
public:
  checker(const options &o, const char *name, char delimiter, output &out);

  // A first line "sep=X", as Excel writes it, is written as it is.
  void sep_line(std::string_view line) {
    out_.put(line);
    ++line_;
  }

  // Reads, checks and writes the records of the next piece of input.
  void feed(std::string_view s);

  // The input has ended: the last record, then what is said of the run.
  void end(const input &in);

private:
  // Inlined into the loop that takes a batch of records.
  [[gnu::always_inline]] void put_record(const record &r);
  void put_checked(const record &r);
  void first_record(const record &r);
  [[noreturn, gnu::noinline]] void refuse_backslashes();
  void find_column(std::string_view header);
  std::string cp1250_hint(std::string_view header);
  [[gnu::always_inline]] void append(std::string_view field);
  [[gnu::noinline]] void append_quoted(std::string_view field);
  [[gnu::always_inline]] void check(std::string_view field);
  [[gnu::noinline]] calendar_date append_official(std::string_view cell);
  void count_digits(std::string_view cell, std::size_t digits);
  [[gnu::noinline]] void append_born(calendar_date born);

  const options &o_;
  const char *name_;
  record_reader rec_;
  output &out_;
  std::size_t width_ = 0; // fields of the first record; 0 before it
  std::size_t col_ = 0;   // the column checked, counted from 0
  std::size_t row_ = 0;   // records ended so far, empty lines among them
  std::size_t line_ = 1;  // the line that the current record begins on
  std::size_t longer_ = 0, longer_row_ = 0, longer_line_ = 0;
  // How much of a cell's value is read: the whole where the law's rules
  // read it, which drop the blanks around a number; else as much as
  // rcheck's rules read.
  std::size_t limit_ = o_.official ? std::string_view::npos : judged_length;
  summary summary_;
  std::string value_;         // the checked cell's value, where it is unquoted
  calendar_date today_{};     // with --official, the run's local date
  char slashed_[long_length]; // the same, with --slash, given its slash
  // The options that each row asks for, kept here: through o_ each would
  // be loaded again after every call.
  const dialect format_ = o_.format;
  const bool slash_ = o_.slash, summary_on_ = o_.summary,
             official_ = o_.official, born_ = o_.born,
             digits_wanted_ = o_.slash || o_.summary;
  char delim_;
  // No field that is appended can hold the delimiter: they are made of
  // lower-case letters, digits and hyphens.
  bool plain_ =
      std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-").find(delim_) ==
      std::string_view::npos;
};

#endif
