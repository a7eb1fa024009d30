// rcheck-csv: checks the birth numbers of one column of a CSV file and
// writes the file again, each record as it was with its verdict appended.
#include "csv.h"
#include "io.h"
#include "vypis.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

namespace {

constexpr std::string_view usage =
    "usage: rcheck-csv [-c COLUMN] [-d DELIMITER] [--no-header] [--born] "
    "[--slash] [FILE]";
constexpr std::string_view bom = "\xEF\xBB\xBF";
// The delimiters that are found by themselves, the first preferred on a tie.
constexpr char delimiters[] = {',', ';', '\t'};

struct options {
  const char *column = nullptr;
  char delimiter = 0; // 0: found from the first record
  bool header = true;
  bool born = false;
  bool slash = false;
  const char *file = nullptr; // nullptr: standard input
};

[[noreturn]] void refuse_usage() { die(usage, 2); }

// A number counted from 1, or 0 if s is not one.
std::size_t column_number(std::string_view s) {
  std::size_t n = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() ? n : 0;
}

options parse(int argc, char **argv) {
  enum { no_header = 256, born, slash, help };
  static const option longs[] = {{"no-header", no_argument, nullptr, no_header},
                                 {"born", no_argument, nullptr, born},
                                 {"slash", no_argument, nullptr, slash},
                                 {"help", no_argument, nullptr, help},
                                 {nullptr, 0, nullptr, 0}};
  options o;
  opterr = 0; // one usage line of our own instead of getopt's messages
  for (int c; (c = getopt_long(argc, argv, "c:d:", longs, nullptr)) != -1;) {
    switch (c) {
    case 'c':
      o.column = optarg;
      break;
    case 'd': {
      const std::string_view d = optarg;
      if (d == "\\t")
        o.delimiter = '\t';
      else if (d.size() == 1 && d[0] != '"' && d[0] != '\r' && d[0] != '\n' &&
               static_cast<unsigned char>(d[0]) < 128)
        o.delimiter = d[0];
      else
        fail("the delimiter is one ASCII character other than a quote or a "
             "line end",
             2);
      break;
    }
    case no_header:
      o.header = false;
      break;
    case born:
      o.born = true;
      break;
    case slash:
      o.slash = true;
      break;
    case help:
      write_all(usage.data(), usage.size());
      write_all("\n", 1);
      close_output();
      std::exit(0);
    default:
      refuse_usage();
    }
  }
  if (optind < argc - 1)
    refuse_usage();
  if (optind == argc - 1 && std::string_view(argv[optind]) != "-")
    o.file = argv[optind];
  if (o.column && !o.header && column_number(o.column) == 0)
    fail("without a header, the column is a number counted from 1", 2);
  return o;
}

char digit(int d) { return static_cast<char>('0' + d); }

// The input, a block at a time.
class input {
public:
  explicit input(const options &o) : name_(o.file ? o.file : "standard input") {
    if (o.file) {
      fd_ = open(o.file, O_RDONLY | O_CLOEXEC);
      if (fd_ < 0)
        die_errno(o.file);
    }
    std::snprintf(what_, sizeof what_, "%s: read error", name_);
    refuse_same_file(fd_);
  }
  const char *name() const { return name_; }

  // The next block of input; empty at its end, which ended() then tells.
  std::string_view next() {
    const std::size_t n = read_block(fd_, buf_, sizeof buf_, what_);
    ended_ = n == 0;
    return {buf_, n};
  }
  bool ended() const { return ended_; }

private:
  const char *name_;
  int fd_ = STDIN_FILENO;
  bool ended_ = false;
  char what_[256];
  static char buf_[block_size];
};
char input::buf_[block_size];

// Standard output, a block at a time: a file tool writes in as few calls as
// it can.
class output {
public:
  void put(std::string_view s) {
    if (s.size() > sizeof buf_ - n_) {
      flush();
      if (s.size() >= sizeof buf_) {
        write_all(s.data(), s.size());
        return;
      }
    }
    std::memcpy(buf_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void flush() {
    write_all(buf_, n_);
    n_ = 0;
  }

private:
  std::size_t n_ = 0;
  static char buf_[block_size];
};
char output::buf_[block_size];

// The delimiter of ',', ';' and tab that splits the first record that is
// not an empty line into the most fields, read from the start of the
// input in head (more is read into it as needed).
char find_delimiter(input &in, std::string &head) {
  constexpr std::size_t k = sizeof delimiters;
  csv_record r[k] = {csv_record(delimiters[0]), csv_record(delimiters[1]),
                     csv_record(delimiters[2])};
  std::size_t at[k] = {};
  bool found[k] = {};
  std::size_t left = k;
  for (;;) {
    for (std::size_t j = 0; j < k; ++j) {
      while (!found[j] && at[j] < head.size()) {
        at[j] += r[j].take(head.data() + at[j], head.size() - at[j]);
        if (!r[j].whole())
          break;
        if (r[j].fields() > 0) {
          found[j] = true;
          --left;
        } else {
          r[j].clear(); // an empty line
        }
      }
    }
    if (left == 0 || in.ended())
      break;
    head.append(in.next());
  }
  std::size_t best = 0;
  for (std::size_t j = 0; j < k; ++j) {
    if (!found[j])
      r[j].finish();
    if (r[j].fields() > r[best].fields())
      best = j;
  }
  return delimiters[best];
}

class checker {
public:
  checker(const options &o, const char *name, char delimiter)
      : o_(o), name_(name), delim_(delimiter), rec_(delimiter) {}

  void feed(std::string_view s) {
    while (!s.empty()) {
      s.remove_prefix(rec_.take(s.data(), s.size()));
      if (rec_.whole())
        record();
    }
  }

  void end() {
    if (!rec_.finish()) {
      // The records before it stand: they are written, then the error.
      out_.flush();
      fail(std::string(name_) + ": row " + std::to_string(row_ + 1) +
               " (line " + std::to_string(line_) + "): quote never closed",
           1);
    }
    if (!rec_.empty())
      record();
    out_.flush();
    close_output();
  }

  void put(std::string_view s) { out_.put(s); }

private:
  void record() {
    ++row_;
    out_.put(rec_.body());
    if (rec_.fields() > 0) {
      if (col_ == 0)
        choose_column();
      if (header_) {
        header_ = false;
        append("verdict");
        if (o_.born)
          append("born");
      } else {
        check(col_ <= rec_.fields() ? rec_.field(col_ - 1) : "");
      }
    }
    out_.put(rec_.line_end());
    line_ += rec_.line_breaks();
    rec_.clear();
  }

  void append(std::string_view field) {
    out_.put({&delim_, 1});
    out_.put(field);
  }

  // The column, from the first record that is not an empty line: the
  // header's field of that name (a BOM before the file is no part of the
  // first), else the number; without -c, the only column there is.
  void choose_column() {
    const std::size_t n = rec_.fields();
    if (!o_.column) {
      if (n == 1) {
        col_ = 1;
        return;
      }
      fail(std::string(name_) + ": " + std::to_string(n) +
               " columns; choose one with -c",
           1);
    }
    if (!o_.header) {
      col_ = column_number(o_.column);
      return;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (rec_.field(i) == o_.column) {
        col_ = i + 1;
        return;
      }
    col_ = column_number(o_.column);
    if (col_ == 0 || col_ > n)
      fail(std::string(name_) + ": no column '" + o_.column + "' in the header",
           1);
  }

  void check(std::string_view cell) {
    char slashed[11];
    if (o_.slash && (cell.size() == 9 || cell.size() == 10) &&
        cell.find_first_not_of("0123456789") == std::string_view::npos) {
      std::memcpy(slashed, cell.data(), 6);
      slashed[6] = '/';
      std::memcpy(slashed + 7, cell.data() + 6, cell.size() - 6);
      cell = {slashed, cell.size() + 1};
    }
    const verdict v = judge(cell);
    append(v.word);
    if (!o_.born)
      return;
    out_.put({&delim_, 1});
    if (v.word == "boy" || v.word == "girl") {
      // YYYY-MM-DD; a number that passes has a month of 1 to 12 and a day
      // of 1 to 31.
      const int y = birth_year(v.year);
      const char d[] = {digit(y / 1000),
                        digit(y / 100 % 10),
                        digit(y / 10 % 10),
                        digit(y % 10),
                        '-',
                        digit(v.month / 10),
                        digit(v.month % 10),
                        '-',
                        digit(v.day / 10),
                        digit(v.day % 10)};
      out_.put({d, sizeof d});
    }
  }

  const options &o_;
  const char *name_;
  char delim_;
  bool header_ = o_.header; // the next record that is no empty line is it
  std::size_t col_ = 0;     // counted from 1; 0 until the first record
  std::size_t row_ = 0;     // records ended so far, empty lines among them
  std::size_t line_ = 1;    // the line that the record in hand begins on
  csv_record rec_;
  output out_;
};

void run(const options &o) {
  input in(o);
  // Enough of the start is read to see a BOM, and to find the delimiter.
  std::string head;
  while (!in.ended() && head.size() < bom.size())
    head.append(in.next());
  const bool has_bom = head.compare(0, bom.size(), bom) == 0;
  if (has_bom)
    head.erase(0, bom.size());
  const char delimiter = o.delimiter ? o.delimiter : find_delimiter(in, head);
  checker c(o, in.name(), delimiter);
  if (has_bom)
    c.put(bom);
  c.feed(head);
  std::string().swap(head);
  while (!in.ended())
    c.feed(in.next());
  c.end();
}

} // namespace

int main(int argc, char **argv) {
  set_program("rcheck-csv");
  const options o = parse(argc, argv);
  try {
    run(o);
  } catch (const std::bad_alloc &) {
    errno = ENOMEM;
    die_errno("record too long");
  } catch (const std::length_error &) {
    errno = ENOMEM;
    die_errno("record too long");
  }
  return 0;
}
