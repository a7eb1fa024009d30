// The record reader of rcheck-csv.  Two dialects:
//  - CSV, read as RFC 4180 and Python's csv module read it: quoted fields,
//    doubled quotes, line breaks inside quotes, LF, CRLF or CR line ends;
//  - TSV as databases dump it (MySQL's INTO OUTFILE, PostgreSQL's COPY in
//    text format): quotes are data, a backslash escapes the byte after it,
//    and records end at LF or CRLF.
// Every byte of each record is kept as it came.
#ifndef RCHECK_CSV_H
#define RCHECK_CSV_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class dialect { csv, tsv };

// One record at a time: bytes go in with take() until the record is whole;
// its bytes, its line end, its number of fields and the bytes of the one
// field asked for are then at hand until clear() begins the next.  The
// delimiter, the quote and the backslash are single ASCII bytes, so every
// other byte, of whatever encoding, is data.
//
// A record that begins and ends within one call of take() is not copied:
// body() then points into the bytes handed to that call, which the caller
// keeps until clear().  A record that spans calls is gathered here.
class record_reader {
public:
  explicit record_reader(char delimiter, dialect d = dialect::csv);

  // The field, counted from 0, whose bytes cell() gives.
  void want(std::size_t field) { want_ = field; }

  // Takes bytes from p, at most n, up to and including the end of the
  // record in hand; returns how many it took.  Once whole() it takes none.
  std::size_t take(const char *p, std::size_t n);

  // Takes all n bytes at p, calling whole(context) for each record that
  // they end, which is then at hand, and clear() after it; the record that
  // they leave unfinished is kept for the next call.  The same as take()
  // in a loop, with less work for each record.
  void read(const char *p, std::size_t n, void (*whole)(void *), void *context);

  // The input has ended: the record in hand, if any, ends without a line
  // end.  False if it ends inside a quoted field, which was never closed.
  bool finish();

  // Whether the record's line end, or the end of the input, was reached.
  bool whole() const { return state_ == done; }
  // Whether no byte of a record has been taken since clear().
  bool empty() const { return size_ == 0; }

  // The record's bytes as read, without its line end ("\n", "\r\n", "\r",
  // or "" at the end of the input), and the line end.
  std::string_view body() const { return {data(), size_ - eol_}; }
  std::string_view line_end() const { return {data() + size_ - eol_, eol_}; }
  // The line breaks among the record's bytes, its line end included; a CR
  // and an LF after it are one.
  std::size_t line_breaks() const { return breaks_; }

  // The number of fields: 0 for an empty line, which holds none.
  std::size_t fields() const { return fields_; }
  // The bytes of the field asked for with want(), quotes or escapes and
  // all (value() reads them); empty where the record has no such field.
  std::string_view cell() const {
    return {data() + cell_begin_, cell_end_ - cell_begin_};
  }

  // Calls f(context, field) for every field of a whole record body, in
  // order, with the field's bytes as cell() gives them.
  void each_field(std::string_view body,
                  void (*f)(void *context, std::string_view field),
                  void *context);

  // Begins the next record.
  void clear() {
    state_ = start_record;
    fields_ = field_begin_ = cell_begin_ = cell_end_ = cr_at_ = 0;
    breaks_ = after_cr_at_ = size_ = eol_ = 0;
    start_ = nullptr;
    if (held_)
      let_go();
  }

private:
  enum state_t {
    start_record,
    start_field,
    in_field,
    in_quotes,
    quote_in_quotes, // a quote inside quotes: the end, or the first of two
    escaped,         // the byte after a backslash (TSV)
    after_cr,        // CSV: a CR ended the record, an LF may follow it;
                     // TSV: a CR ends it only if an LF follows
    done,
  };
  // Takes p[from, n) up to the end of the record in hand; with whole,
  // hands over each record that ends, as read() does, and goes on.
  std::size_t scan(const char *p, std::size_t n, std::size_t from,
                   class stops_in &stops, void (*whole)(void *), void *context);
  const char *data() const { return held_ ? gathered_.data() : start_; }
  void let_go(); // of a record that was gathered
  void end_field(std::size_t at) {
    if (fields_ == want_) {
      cell_begin_ = field_begin_;
      cell_end_ = at;
    }
    if (visit_)
      visit_(context_, {data() + field_begin_, at - field_begin_});
    ++fields_;
  }
  // Counts the CR or LF c at at: an LF right after a CR is the same break.
  void line_break(char c, std::size_t at) {
    if (c == '\r')
      after_cr_at_ = at + 1;
    else if (after_cr_at_ == at && at > 0)
      return;
    ++breaks_;
  }

  char delim_;
  dialect dialect_;
  std::uint64_t stops_[4]; // the bytes that end a run of plain data
  state_t state_ = start_record;
  std::size_t want_ = 0;
  std::size_t fields_ = 0;
  std::size_t field_begin_ = 0; // where the field in hand began
  std::size_t cell_begin_ = 0, cell_end_ = 0;
  std::size_t cr_at_ = 0;  // TSV: where the CR that after_cr settles stands
  std::size_t breaks_ = 0; // line breaks so far
  std::size_t after_cr_at_ = 0; // the place after the last CR, 0 for none
  // The record's bytes: start_[0, size_) while it lies within one call of
  // take(), else gathered_.
  const char *start_ = nullptr;
  std::size_t size_ = 0;
  std::size_t eol_ = 0; // how many of them are its line end
  bool held_ = false;
  std::string gathered_;
  // With each_field(): what each field is handed to.
  void (*visit_)(void *, std::string_view) = nullptr;
  void *context_ = nullptr;
};

// The value of a field as cell() gives it, at most limit bytes of it, in
// out or in the field itself.  CSV: the quotes taken off and doubled
// quotes made one; bytes after the closing quote are kept, as Python's csv
// module keeps them.  TSV: \N alone is an empty value (NULL); \0 \b \f \n
// \r \t \v are NUL, backspace, form feed, LF, CR, tab and vertical tab;
// a backslash before any other byte stands for that byte.
std::string_view undone(dialect d, std::string_view field, std::string &out,
                        std::size_t limit);
// The same, inline for the field with nothing to undo, which is most.
inline std::string_view value(dialect d, std::string_view field,
                              std::string &out, std::size_t limit) {
  if (d == dialect::csv ? field.empty() || field[0] != '"'
                        : field.find('\\') == std::string_view::npos)
    return field.substr(0, limit);
  return undone(d, field, out, limit);
}

#endif
