// The record splitter of rcheck-csv: CSV read as RFC 4180 and Python's csv
// module read it (quoted fields, doubled quotes, line breaks inside quotes,
// LF, CRLF or CR line ends), keeping every byte of each record as it came.
#ifndef RCHECK_CSV_H
#define RCHECK_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One record at a time: bytes go in with take() until the record is whole;
// its bytes, its line end and its fields' values are then at hand until
// clear() begins the next.  The delimiter and the quote are single ASCII
// bytes, so every other byte, of whatever encoding, is data.
class csv_record {
public:
  explicit csv_record(char delimiter) : delim_(delimiter) {}

  // Takes bytes from p, at most n, up to and including the end of the
  // record in hand; returns how many it took.  Once whole() it takes none.
  std::size_t take(const char *p, std::size_t n);

  // The input has ended: the record in hand, if any, ends without a line
  // end.  False if it ends inside a quoted field, which was never closed;
  // that field is then the last, holding the rest of the input.
  bool finish();

  // Whether the record's line end, or the end of the input, was reached.
  bool whole() const { return state_ == done; }
  // Whether no byte of a record has been taken since clear().
  bool empty() const { return raw_.empty(); }

  // The record's bytes as read, without its line end ("\n", "\r\n", "\r",
  // or "" at the end of the input), and the line end.
  std::string_view body() const { return {raw_.data(), raw_.size() - eol_}; }
  std::string_view line_end() const {
    return {raw_.data() + raw_.size() - eol_, eol_};
  }
  // The line breaks taken, inside quotes or ending the record.
  std::size_t line_breaks() const { return breaks_; }

  // The number of fields: 0 for an empty line, which holds none.
  std::size_t fields() const { return ends_.size(); }
  // The value of field i, its quotes taken off and doubled quotes made one.
  std::string_view field(std::size_t i) const {
    const std::size_t b = i == 0 ? 0 : ends_[i - 1];
    return {values_.data() + b, ends_[i] - b};
  }

  // Begins the next record.
  void clear();

private:
  enum state_t {
    start_record,
    start_field,
    in_field,
    in_quotes,
    quote_in_quotes, // a quote inside quotes: the end, or the first of two
    after_cr,        // a CR ended the record; an LF may follow it
    done,
  };
  void end_field() { ends_.push_back(values_.size()); }

  char delim_;
  state_t state_ = start_record;
  std::string raw_;               // the record's bytes
  std::size_t eol_ = 0;           // how many of them are its line end
  std::size_t breaks_ = 0;        // line breaks among them
  std::string values_;            // the fields' values, one after another
  std::vector<std::size_t> ends_; // where each value ends in values_
};

#endif
