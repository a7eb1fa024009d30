// The record reader of rcheck-csv.  Three dialects:
//  - CSV as spreadsheets write it (RFC 4180): quoted fields, doubled
//    quotes, line breaks inside quotes, LF, CRLF or CR line ends;
//  - CSV whose quotes and line breaks are escaped by a backslash, as
//    MariaDB's and MySQL's SELECT ... INTO OUTFILE write it: a backslash
//    makes the byte after it data, inside quotes and out;
//  - TSV as databases dump it (MySQL's INTO OUTFILE, PostgreSQL's COPY in
//    text format): quotes are data, a backslash escapes the byte after it,
//    and records end at LF or CRLF.
// Every byte of each record is kept as it came.
#ifndef RCHECK_CSV_READER_H
#define RCHECK_CSV_READER_H

#include "csv_stops.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class dialect { csv, csv_escaped, tsv };

// A record as the reader found it: its bytes as read, the line end among
// them, and what was found in them.
struct record {
  const char *data = nullptr;
  std::size_t size = 0; // its bytes, the line end among them
  std::size_t eol = 0;  // how many of them are the line end
  // The number of fields: 0 for an empty line, which holds none.
  std::size_t fields = 0;
  // Where the field asked for with want() lies among the bytes; empty
  // where the record has no such field.
  std::size_t cell_begin = 0, cell_end = 0;
  // The line breaks among the bytes, the line end included: in CSV a CR,
  // an LF or the two together; in TSV an LF, since a CR alone is data.
  std::size_t line_breaks = 0;
  // CSV: a quoted part closed by a quote right after a backslash, with
  // more of the field after it: the mark of quotes escaped by backslashes.
  bool backslashed_quote = false;

  // The bytes without the line end ("\n", "\r\n", "\r", or "" at the end
  // of the input), and the line end.
  std::string_view body() const { return {data, size - eol}; }
  std::string_view line_end() const { return {data + size - eol, eol}; }
  // The bytes of the field asked for, quotes or escapes and all (value()
  // reads them).
  std::string_view cell() const {
    return {data + cell_begin, cell_end - cell_begin};
  }
};

// Splits bytes into records.  One record at a time: take() the bytes until
// the record is whole(); current() then tells of it until clear() begins
// the next.  Or a block at a time, with read().  The delimiter, the quote
// and the backslash are single ASCII bytes, so every other byte, of
// whatever encoding, is data.
//
// A record that begins and ends within one call of take() or read() is
// not copied: its data then points into the bytes handed to that call,
// which the caller keeps until clear(), or until the records are handed
// over.  A record that spans calls is gathered here.
class record_reader {
public:
  explicit record_reader(char delimiter, dialect d = dialect::csv);

  // The field, counted from 0, whose place a record tells.
  void want(std::size_t field) { want_ = field; }

  // Takes bytes from p, at most n, up to and including the end of the
  // current record; returns how many it took.  Once whole() it takes none.
  std::size_t take(const char *p, std::size_t n);

  // Takes all n bytes at p.  The records that they end are handed to
  // whole(context, records, count) in order, a batch at a time, and are
  // good until it returns; the record that they leave unfinished is kept
  // for the next call.  The same as take() in a loop, with less work for
  // each record: handed over in batches, the records are read by one loop
  // that does nothing else, and used by another.
  using batch_fn = void (*)(void *context, const record *records,
                            std::size_t count);
  void read(const char *p, std::size_t n, batch_fn whole, void *context);

  // The input has ended: the current record, if any, ends without a line
  // end.  False if it ends inside a quoted field, which was never closed.
  bool finish();

  // Whether the record's line end, or the end of the input, was reached.
  bool whole() const { return state_ == done; }
  // Whether the record has reached its line end, though an LF may still
  // be added to it: a CR ends a record of CSV whatever comes next.
  bool ended() const { return state_ == done || state_ == after_cr; }
  // Whether a record read so far has had backslashed_quote set.
  bool saw_backslashed_quote() const { return backslashed_quote_; }
  // Whether no byte of a record has been taken since clear().
  bool empty() const { return r_.size == 0; }
  // The record being read: whole, or as far as it has come.
  record current() const {
    record r = r_;
    r.data = data();
    return r;
  }

  // Calls f(context, field) for every field of a whole record body, in
  // order, with the field's bytes as a record's cell() gives them.
  void each_field(std::string_view body,
                  void (*f)(void *context, std::string_view field),
                  void *context);

  // Begins the next record.
  void clear() {
    state_ = start_record;
    r_ = record{};
    field_begin_ = cr_at_ = after_cr_at_ = 0;
    if (held_)
      let_go();
  }

private:
  // Where the reader stands in a record.
  enum state_t {
    start_record,      // at its first byte: an empty line, or its first field
    start_field,       // at a field's first byte, where a quote opens quotes
    in_field,          // in an unquoted field, or in one after its quotes
    in_quotes,         // inside quotes, where only a quote (or a backslash that
                       // escapes) means anything
    after_quote,       // after a quote inside quotes: it closed them, or it
                       // and a quote after it are one quote of data
    escaped,           // after a backslash outside quotes: the byte is data
    escaped_in_quotes, // after a backslash inside quotes
    after_cr,          // CSV: a CR ended the record; an LF after it is
                       // part of the same line end
    cr_in_field,       // TSV: a CR, which ends the record if an LF
                       // follows it and is data otherwise
    done,
  };
  // Reads p[i, n) up to the end of the current record; returns where it
  // stopped: at n, or just after the record's last byte.
  template <class Marks>
  std::size_t scan(const char *p, std::size_t n, std::size_t i,
                   stops_in<Marks> &s);
  template <class Marks>
  std::size_t take(const Marks &m, const char *p, std::size_t n);
  template <class Marks>
  void read(const Marks &m, const char *p, std::size_t n, batch_fn whole,
            void *context);
  char byte_before_quote(const char *p, std::size_t i,
                         std::ptrdiff_t base) const;
  // Adds p[begin, end) to the current record, which spans more than one
  // call and so must be kept here.
  void gather(const char *p, std::size_t begin, std::size_t end);
  // Hands over the records of the batch, and begins the next.
  void hand_over(batch_fn whole, void *context) {
    whole(context, batch_.data(), batched_);
    batched_ = 0;
  }
  const char *data() const { return held_ ? gathered_.data() : r_.data; }
  void let_go(); // of a record that was gathered
  void end_field(std::size_t at) {
    if (r_.fields == want_) {
      r_.cell_begin = field_begin_;
      r_.cell_end = at;
    }
    if (visit_)
      visit_(context_, {data() + field_begin_, at - field_begin_});
    ++r_.fields;
  }
  // Counts the CR or LF c at at, as a record's line_breaks tells.
  void line_break(char c, std::size_t at) {
    if (c == '\r') {
      if (dialect_ == dialect::tsv)
        return;
      after_cr_at_ = at + 1;
    } else if (after_cr_at_ == at && at > 0) {
      return;
    }
    ++r_.line_breaks;
  }

  // The bytes that end a run of plain data: the delimiter, the quote (or
  // in TSV the backslash), CR, LF, and where quotes and backslashes both
  // mean something the backslash; and where they lie, with the first
  // four or with all five.
  word stops_[5];
  fast_marks<4> four_;
  fast_marks<5> five_;
  std::size_t want_ = 0;
  std::size_t field_begin_ = 0; // where the field being read began
  std::size_t cr_at_ = 0;       // TSV: where the CR of cr_in_field stands
  std::size_t after_cr_at_ = 0; // the place after the last CR, 0 for none
  // The current record, so far; its data is where it began while it lies
  // within one call of take() or read(), else gathered_ has its bytes.
  record r_;
  std::string gathered_;
  // With read(): the records ended and not yet handed over, as many as
  // let the two loops each run on for a while, and few enough to stay in
  // the cache.
  static constexpr std::size_t batch_size = 128;
  std::vector<record> batch_;
  std::size_t batched_ = 0;
  // With each_field(): what each field is handed to.
  void (*visit_)(void *, std::string_view) = nullptr;
  void *context_ = nullptr;
  state_t state_ = start_record;
  char delim_;
  dialect dialect_;
  bool quoting_, escaping_; // whether a quote, and a backslash, mean anything
  char last_ = 0;           // the last byte of the call before
  bool backslashed_quote_ = false; // see saw_backslashed_quote()
  bool held_ = false;              // the current record is in gathered_
};

#endif
