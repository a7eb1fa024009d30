#include "csv.h"

namespace {
constexpr char quote = '"';
}

std::size_t csv_record::take(const char *p, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && state_ != done; ++i) {
    const char c = p[i];
    if (state_ == after_cr) {
      // A CR and the LF after it are one line end; any other byte is the
      // next record's.
      state_ = done;
      if (c != '\n')
        break;
      raw_ += c;
      ++eol_;
      ++i;
      break;
    }
    if (c == '\r' || (c == '\n' && (raw_.empty() || raw_.back() != '\r')))
      ++breaks_; // a CR and an LF after it are one line break
    raw_ += c;
    if ((c == '\n' || c == '\r') && state_ != in_quotes) {
      if (state_ != start_record)
        end_field();
      eol_ = 1;
      state_ = c == '\n' ? done : after_cr;
    } else if (state_ == in_quotes) {
      if (c == quote)
        state_ = quote_in_quotes;
      else
        values_ += c;
    } else if (c == quote && state_ != in_field) {
      // A quote opens a quoted field at its start; right after a closing
      // quote, the two are one quote in the value.  Inside a field that
      // began otherwise, a quote is data.
      if (state_ == quote_in_quotes)
        values_ += c;
      state_ = in_quotes;
    } else if (c == delim_) {
      end_field();
      state_ = start_field;
    } else {
      // Bytes after a closing quote are kept in the field, as Python's csv
      // module keeps them.
      values_ += c;
      state_ = in_field;
    }
  }
  return i;
}

bool csv_record::finish() {
  switch (state_) {
  case start_record:
  case done:
    break;
  case after_cr:
    state_ = done;
    break;
  case in_quotes:
    // Its fields are still counted: the delimiter is chosen on them.
    end_field();
    state_ = done;
    return false;
  case start_field:
  case in_field:
  case quote_in_quotes:
    end_field();
    state_ = done;
    break;
  }
  return true;
}

void csv_record::clear() {
  state_ = start_record;
  raw_.clear();
  eol_ = 0;
  breaks_ = 0;
  values_.clear();
  ends_.clear();
}
