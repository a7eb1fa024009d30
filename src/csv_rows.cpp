#include "csv_rows.h"

#include "cp1250.h"
#include "csv_value.h"
#include "io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The day of the run, in local time.
calendar_date local_today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &tm) == nullptr)
    fail("the date of today is not known", 1);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace

checker::checker(const options &o, const char *name, char delimiter,
                 output &out)
    : o_(o), name_(name), rec_(delimiter, o.format), out_(out),
      delim_(delimiter) {
  if (!o.header && o.column)
    col_ = column_number(o.column) - 1;
  rec_.want(col_);
  if (o.official)
    today_ = local_today();
}

void checker::feed(std::string_view s) {
  // Up to the first record with fields, one record at a time: it tells
  // which field of the records after it is checked.
  while (width_ == 0 && !s.empty()) {
    s.remove_prefix(rec_.take(s.data(), s.size()));
    if (!rec_.whole())
      return;
    put_checked(rec_.current());
    rec_.clear();
  }
  rec_.read(
      s.data(), s.size(),
      [](void *c, const record *r, std::size_t n) {
        auto &self = *static_cast<checker *>(c);
        // Once in a batch, not for every record: whether a record has
        // shown the mark of quotes escaped by backslashes.
        if (self.rec_.saw_backslashed_quote()) {
          for (std::size_t k = 0; k < n; ++k)
            self.put_checked(r[k]);
          return;
        }
        for (std::size_t k = 0; k < n; ++k)
          self.put_record(r[k]);
      },
      this);
}

void checker::end(const input &in) {
  // A record that a CR ended is whole, whatever was to come after it.
  if (in.invalid() && rec_.ended() && !rec_.whole()) {
    rec_.finish();
    put_checked(rec_.current());
    rec_.clear();
  }
  const char *fault = in.invalid()    ? "not valid "
                      : rec_.finish() ? nullptr
                                      : "quote never closed";
  if (fault) {
    // The records before it stand: they are written, then the error.
    out_.flush();
    fail(std::string(name_) + ": row " + std::to_string(row_ + 1) + " (line " +
             std::to_string(line_) + "): " + fault +
             (in.invalid() ? in.encoding() : ""),
         1);
  }
  if (!rec_.empty())
    put_checked(rec_.current());
  out_.flush();
  close_output();
  if (longer_ > 0)
    note(std::string("rcheck-csv: ") + name_ + ": " + std::to_string(longer_) +
         (longer_ == 1 ? " row" : " rows") + " longer than the " +
         (o_.header ? "header" : "first record") +
         (longer_ == 1 ? ": row " : "; the first is row ") +
         std::to_string(longer_row_) + " (line " +
         std::to_string(longer_line_) + ")\n");
  if (o_.summary)
    summary_.report();
}

// Writes a record again, with what is appended to it.
inline void checker::put_record(const record &r) {
  ++row_;
  out_.put(r.body());
  if (r.fields > 0) {
    if (width_ == 0) {
      first_record(r);
    } else {
      if (r.fields > width_ && longer_++ == 0) {
        longer_row_ = row_;
        longer_line_ = line_;
      }
      // A short row is filled with empty fields up to the width.
      for (std::size_t k = r.fields; k < width_; ++k)
        out_.put({&delim_, 1});
      check(r.cell());
    }
  }
  out_.put(r.line_end());
  line_ += r.line_breaks;
}

// Writes a record again, unless it shows quotes escaped by backslashes:
// the records after it would be split wrongly.
void checker::put_checked(const record &r) {
  if (r.backslashed_quote)
    refuse_backslashes();
  put_record(r);
}

// The records before it are written, then the error.
void checker::refuse_backslashes() {
  out_.flush();
  fail(std::string(name_) + ": row " + std::to_string(row_ + 1) + " (line " +
           std::to_string(line_) +
           "): a quote escaped by a backslash, as MariaDB and MySQL write "
           "them: read the file with --backslash",
       1);
}

// The first record that is no empty line: the header, or the first row.
void checker::first_record(const record &r) {
  const std::size_t n = width_ = r.fields;
  if (!o_.column && n == 1) {
    col_ = 0;
  } else if (!o_.column && !o_.header) {
    fail(std::string(name_) + ": " + std::to_string(n) +
             " columns; choose one with -c",
         1);
  } else if (o_.header) {
    find_column(r.body());
  } else if (col_ >= n) {
    fail(std::string(name_) + ": no column " + o_.column +
             ": the first record has " + std::to_string(n) +
             (n == 1 ? " field" : " fields"),
         1);
  }
  rec_.want(col_);
  if (o_.header) {
    append("verdict");
    if (o_.official)
      append("official");
    if (o_.born)
      append("born");
  } else {
    check(r.cell());
  }
}

// The header's field named by -c, matched byte for byte, else the column
// of that number; without -c, the header's names are listed for a choice.
void checker::find_column(std::string_view header) {
  struct search {
    checker &c;
    std::string_view name;
    std::size_t at = 0, found = static_cast<std::size_t>(-1);
    std::string names{}; // the first of them, for a message
    std::string value{};
  } s{*this, o_.column ? o_.column : ""};
  rec_.each_field(
      header,
      [](void *p, std::string_view field) {
        auto &s = *static_cast<search *>(p);
        // Enough of a value to tell whether it is the name, and to show.
        constexpr std::size_t shown = 40;
        const std::string_view v =
            value(s.c.o_.format, field, s.value,
                  std::max(s.name.size() + 1, shown + 1));
        if (v == s.name && s.found > s.at && s.c.o_.column)
          s.found = s.at;
        if (s.names.size() < 200) {
          s.names += s.at == 0 ? "'" : ", '";
          for (const char c : v.substr(0, shown))
            s.names += static_cast<unsigned char>(c) < 32 ? '?' : c;
          s.names += v.size() > shown ? "...'" : "'";
        } else if (s.names.back() != '.') {
          s.names += ", ...";
        }
        ++s.at;
      },
      &s);
  if (!o_.column)
    fail(std::string(name_) + ": " + std::to_string(width_) +
             " columns; choose one with -c: " + s.names,
         1);
  col_ = s.found;
  if (col_ < width_)
    return;
  const std::size_t k = column_number(o_.column);
  if (k == 0 || k > width_)
    fail(std::string(name_) + ": no column '" + o_.column +
             "' in the header; its " + std::to_string(width_) +
             (width_ == 1 ? " column is " : " columns are ") + s.names +
             cp1250_hint(header),
         1);
  col_ = k - 1;
}

// Where the header is not UTF-8 and the name -c gives, in cp1250 (the code
// page of Czech Windows), is that of a field: which number to give.  The
// column is not taken by itself: the header may be of another code page.
std::string checker::cp1250_hint(std::string_view header) {
  std::string name;
  if (valid_utf8(header) || !utf8_to_cp1250(o_.column, name))
    return {};
  const std::size_t found = field_named(rec_, o_.format, header, name);
  if (found == 0)
    return {};
  return "; the header is not UTF-8, and in cp1250 column " +
         std::to_string(found) + " is '" + o_.column + "': give -c " +
         std::to_string(found);
}

// Appends a field, quoted (CSV) or escaped (TSV) where it holds the
// delimiter, as Python's csv writer does.
inline void checker::append(std::string_view field) {
  out_.put({&delim_, 1});
  if (plain_)
    out_.put(field);
  else
    append_quoted(field);
}

void checker::append_quoted(std::string_view field) {
  if (field.find(delim_) == std::string_view::npos) {
    out_.put(field);
    return;
  }
  if (o_.format != dialect::tsv) {
    out_.put("\"");
    out_.put(field);
    out_.put("\"");
    return;
  }
  for (const char c : field) {
    if (c == delim_)
      out_.put("\\");
    out_.put({&c, 1});
  }
}

inline void checker::check(std::string_view field) {
  // The whole value where the law's rules read it, which drop the blanks
  // around a number; else as much as rcheck's rules read.
  const std::string_view value_of = value(format_, field, value_, limit_);
  std::string_view cell = {value_of.data(),
                           std::min(value_of.size(), judged_length)};
  // Of a cell of digits alone, how many; else 0.  Only --slash and
  // --summary ask.
  const std::size_t digits =
      digits_wanted_ && all_digits(value_of) ? value_of.size() : 0;
  if (slash_ && (digits == 9 || digits == 10)) {
    std::memcpy(slashed_, cell.data(), slash_at);
    slashed_[slash_at] = '/';
    std::memcpy(slashed_ + slash_at + 1, cell.data() + slash_at,
                cell.size() - slash_at);
    cell = {slashed_, cell.size() + 1};
  }
  const verdict v = judge(cell);
  append(v.word);
  if (summary_on_) {
    summary_.count(v.word, row_, line_);
    count_digits(value_of, digits);
  }
  if (!official_ && !born_)
    return;
  // The date of birth for --born: the law's where --official is given.
  const bool passed = v.word == "boy" || v.word == "girl";
  const calendar_date born =
      official_ ? append_official(value_of)
      : passed  ? calendar_date{birth_year(v.year), v.month, v.day}
                : calendar_date{};
  if (born_)
    append_born(born);
}

// Appends the law's verdict; returns its date of birth, 0 where none.
calendar_date checker::append_official(std::string_view cell) {
  const official_verdict v = official(cell, o_.country, today_);
  append(v.word);
  if (summary_on_)
    summary_.count_official(v.word, row_, line_);
  return v.word == "boy" || v.word == "girl" ? v.born : calendar_date{};
}

// For --summary: ten digits alone, and nine that pass rcheck's rules once
// the 0 in front that a spreadsheet drops is given back, with the slash
// after the sixth digit (451010010 is 045101/0010).
void checker::count_digits(std::string_view cell, std::size_t digits) {
  if (digits == 10) {
    summary_.ten_digits();
  } else if (digits == 9) {
    char b[long_length];
    b[0] = '0';
    std::memcpy(b + 1, cell.data(), slash_at - 1);
    b[slash_at] = '/';
    std::memcpy(b + slash_at + 1, cell.data() + slash_at - 1,
                long_length - slash_at - 1);
    const std::string_view w = judge({b, sizeof b}).word;
    if (w == "boy" || w == "girl")
      summary_.nine_digits_zero_lost(row_, line_);
  }
}

// Kept out of check(), so that its buffer costs no stack check for every
// cell.  An empty field where there is no date.
void checker::append_born(calendar_date born) {
  char date[32] = "";
  if (born.year != 0)
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", born.year, born.month,
                  born.day);
  append(date);
}
