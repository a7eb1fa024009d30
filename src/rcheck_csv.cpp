// rcheck-csv: checks the birth numbers of one column of a CSV file and
// writes the file again, each record as it was with its verdict appended.
#include "csv.h"
#include "io.h"
#include "utf16.h"
#include "vypis.h"

#include <algorithm>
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
    "usage: rcheck-csv [-c COLUMN] [-d DELIMITER] [--no-header] [--tsv] "
    "[--born] [--slash] [--summary] [FILE]";
constexpr std::string_view help =
    "Checks the birth number in one column of every row of a CSV file, and\n"
    "writes the file again with each row's verdict appended.\n"
    "\n"
    "  -c COLUMN     the column: a name in the header, or a number from 1\n"
    "  -d DELIMITER  the delimiter, one ASCII character; \\t is a tab\n"
    "  --no-header   the first record is a row to check like the others\n"
    "  --tsv         a database's tab-separated dump: quotes are data, and\n"
    "                a backslash escapes the byte after it\n"
    "  --born        appends the date of birth of a number that passes\n"
    "  --slash       checks nine or ten digits as if they had their slash\n"
    "  --summary     counts the rows and each verdict, on standard error\n"
    "  --help        shows this help\n"
    "\n"
    "Without FILE, or with -, reads standard input.  man rcheck-csv tells "
    "more.\n";
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
// The delimiters that are found by themselves, the first preferred where
// a file has only one column.
constexpr char delimiters[] = {',', ';', '\t'};
// How far ahead the delimiter is looked for: the records of this many
// bytes, and no more than this many records.
constexpr std::size_t look_ahead = std::size_t{64} << 10;
constexpr std::size_t look_ahead_records = 100;

struct options {
  const char *column = nullptr;
  char delimiter = 0; // 0: found from the first records
  dialect format = dialect::csv;
  bool header = true;
  bool born = false;
  bool slash = false;
  bool summary = false;
  const char *file = nullptr; // nullptr: standard input
};

[[noreturn]] void misuse(const std::string &what) {
  fail(what + " (rcheck-csv --help lists the options)", 2);
}

// A number counted from 1, or 0 if s is not one.
std::size_t column_number(std::string_view s) {
  std::size_t n = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && p == s.data() + s.size() ? n : 0;
}

// Whether c can split fields: one ASCII byte other than the quote, the
// backslash of TSV and the line ends.
bool delimiter_ok(char c, dialect d) {
  return c != '"' && c != '\r' && c != '\n' &&
         static_cast<unsigned char>(c) < 128 &&
         (d == dialect::csv || c != '\\');
}

options parse(int argc, char **argv) {
  enum { no_header = 256, tsv, born, slash, summary, help_ };
  static const option longs[] = {{"no-header", no_argument, nullptr, no_header},
                                 {"tsv", no_argument, nullptr, tsv},
                                 {"born", no_argument, nullptr, born},
                                 {"slash", no_argument, nullptr, slash},
                                 {"summary", no_argument, nullptr, summary},
                                 {"help", no_argument, nullptr, help_},
                                 {nullptr, 0, nullptr, 0}};
  options o;
  const char *delimiter = nullptr;
  opterr = 0; // one line of our own instead of getopt's messages
  for (int c; (c = getopt_long(argc, argv, ":c:d:", longs, nullptr)) != -1;) {
    switch (c) {
    case 'c':
      o.column = optarg;
      break;
    case 'd':
      delimiter = optarg;
      break;
    case no_header:
      o.header = false;
      break;
    case tsv:
      o.format = dialect::tsv;
      break;
    case born:
      o.born = true;
      break;
    case slash:
      o.slash = true;
      break;
    case summary:
      o.summary = true;
      break;
    case help_:
      write_all(usage.data(), usage.size());
      write_all("\n", 1);
      write_all(help.data(), help.size());
      close_output();
      std::exit(0);
    case ':':
      misuse(std::string("option '") + argv[optind - 1] + "' needs a value");
    default: {
      // A short option is named by its letter; a long one as it was given.
      std::string name = optopt != 0
                             ? std::string{'-', static_cast<char>(optopt)}
                             : std::string(argv[optind - 1]);
      name = name.substr(0, name.find('='));
      misuse("unknown option '" + name + "'");
    }
    }
  }
  if (optind < argc - 1)
    misuse("one file at most, not " + std::to_string(argc - optind));
  if (optind == argc - 1 && std::string_view(argv[optind]) != "-")
    o.file = argv[optind];
  if (delimiter) {
    const std::string_view d = delimiter;
    if (d == "\\t")
      o.delimiter = '\t';
    else if (d.size() == 1 && delimiter_ok(d[0], o.format))
      o.delimiter = d[0];
    else
      fail(o.format == dialect::csv
               ? "the delimiter is one ASCII character other than a quote or "
                 "a line end"
               : "the delimiter is one ASCII character other than a quote, a "
                 "backslash or a line end",
           2);
  }
  if (o.column && !o.header && column_number(o.column) == 0)
    fail("without a header, the column is a number counted from 1", 2);
  return o;
}

// The input, a block at a time, as UTF-8 where the file is UTF-16.
class input {
public:
  explicit input(const options &o)
      : name_(o.file ? o.file : "standard input"),
        what_(std::string(name_) + ": read error") {
    if (o.file) {
      fd_ = open(o.file, O_RDONLY | O_CLOEXEC);
      if (fd_ < 0)
        die_errno(o.file);
    }
    refuse_same_file(fd_);
  }
  const char *name() const { return name_; }

  // At least n bytes of the raw input, or all of it where it is shorter.
  std::string_view peek(std::size_t n) {
    while (lim_ - beg_ < n && !eof_)
      fill();
    return {raw_ + beg_, lim_ - beg_};
  }
  void skip(std::size_t n) { beg_ += n; }

  // From here on the input is UTF-16 of that byte order, and read as
  // UTF-8; name is the encoding's name, for a message.
  void decode(bool big_endian, const char *name) {
    utf16_ = true;
    big_endian_ = big_endian;
    encoding_ = name;
  }
  const char *encoding() const { return encoding_; }

  // The next piece of input; empty at its end, which ended() then tells.
  // Where the input is not valid in its encoding, it ends at the last
  // whole character before the fault, and invalid() tells.
  std::string_view next() {
    if (!utf16_) {
      if (beg_ == lim_)
        fill();
      const std::string_view s(raw_ + beg_, lim_ - beg_);
      beg_ = lim_;
      ended_ = s.empty();
      return s;
    }
    while (!invalid_) {
      const converted c = utf16_to_utf8(
          big_endian_, reinterpret_cast<const unsigned char *>(raw_ + beg_),
          lim_ - beg_, decoded_, sizeof decoded_);
      beg_ += c.taken;
      // Invalid, or at the end a code unit or a pair cut short.
      if (c.invalid || (c.written == 0 && eof_ && beg_ < lim_))
        invalid_ = true;
      if (c.written > 0)
        return {decoded_, c.written};
      if (beg_ == lim_ && eof_)
        break;
      if (!invalid_)
        fill();
    }
    ended_ = true;
    return {};
  }
  bool ended() const { return ended_; }
  bool invalid() const { return invalid_; }

private:
  // Reads more raw input after what is left of it.
  void fill() {
    std::memmove(raw_, raw_ + beg_, lim_ - beg_);
    lim_ -= beg_;
    beg_ = 0;
    const std::size_t k =
        read_block(fd_, raw_ + lim_, sizeof raw_ - lim_, what_.c_str());
    eof_ = k == 0;
    lim_ += k;
  }

  const char *name_;
  std::string what_;
  int fd_ = STDIN_FILENO;
  std::size_t beg_ = 0, lim_ = 0; // the raw bytes not yet taken
  bool eof_ = false, ended_ = false, invalid_ = false;
  bool utf16_ = false, big_endian_ = false;
  const char *encoding_ = nullptr;
  static char raw_[block_size];
  static char decoded_[block_size];
};
char input::raw_[block_size];
char input::decoded_[block_size];

// Standard output, a block at a time: a file tool writes in as few calls as
// it can.  Where the input was UTF-16, what is written is converted back.
class output {
public:
  // From here on what is written is converted to UTF-16 of that order.
  void encode(bool big_endian) {
    utf16_ = true;
    big_endian_ = big_endian;
  }

  // Most pieces are short and fit: they are copied here, the rest go
  // through more().
  void put(std::string_view s) {
    if (s.size() <= short_piece && sizeof buf_ - n_ >= short_piece) {
      copy_short(buf_ + n_, s.data(), s.size());
      n_ += s.size();
    } else if (s.size() <= sizeof buf_ - n_) {
      std::memcpy(buf_ + n_, s.data(), s.size());
      n_ += s.size();
    } else {
      more(s);
    }
  }
  void flush() {
    const std::size_t n = n_;
    n_ = 0;
    emit(buf_, n);
  }

private:
  // A piece of at most short_piece bytes is copied by two moves of one
  // fixed size, 4, 8, 16 or 32 bytes, which overlap where the piece is
  // shorter than twice that, or byte by byte below 4: a few loads and
  // stores in line instead of a call of memcpy(), which would sort the
  // size out again.
  static constexpr std::size_t short_piece = 64;
  // The n bytes, k <= n <= 2k, as the first k and the last k.
  template <std::size_t k>
  static void overlapping(char *to, const char *from, std::size_t n) {
    std::memcpy(to, from, k);
    std::memcpy(to + n - k, from + n - k, k);
  }
  static void copy_short(char *to, const char *from, std::size_t n) {
    if (n >= 16) {
      if (n >= 32)
        overlapping<32>(to, from, n);
      else
        overlapping<16>(to, from, n);
    } else if (n >= 4) {
      if (n >= 8)
        overlapping<8>(to, from, n);
      else
        overlapping<4>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  // Kept out of put(), so that put() is small enough to be inlined.
  [[gnu::noinline]] void more(std::string_view s) {
    flush();
    if (n_ == 0 && s.size() >= sizeof buf_) {
      emit(s.data(), s.size());
      return;
    }
    // Through the buffer, after what flush() left of a character cut short.
    while (!s.empty()) {
      const std::size_t k = std::min(s.size(), sizeof buf_ - n_);
      std::memcpy(buf_ + n_, s.data(), k);
      n_ += k;
      s.remove_prefix(k);
      if (!s.empty())
        flush();
    }
  }

  void emit(const char *p, std::size_t n) {
    if (!utf16_) {
      write_all(p, n);
      return;
    }
    while (n > 0) {
      const converted c =
          utf8_to_utf16(big_endian_, reinterpret_cast<const unsigned char *>(p),
                        n, encoded_, sizeof encoded_);
      write_all(encoded_, c.written);
      p += c.taken;
      n -= c.taken;
      if (c.invalid) { // only valid UTF-8 is handed over: never
        errno = EILSEQ;
        die_errno("write error");
      }
      if (c.written == 0) { // a character cut short: it ends the next piece
        std::memmove(buf_, p, n);
        n_ = n;
        return;
      }
    }
  }

  std::size_t n_ = 0;
  bool utf16_ = false, big_endian_ = false;
  static char buf_[block_size];
  static char encoded_[block_size];
};
char output::buf_[block_size];
char output::encoded_[block_size];

// A file name as a shell takes it, quoted where it has to be.
std::string shell_word(std::string_view s) {
  if (!s.empty() &&
      s.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                          "0123456789_-./+,:@%=") == std::string_view::npos)
    return std::string(s);
  std::string q = "'";
  for (const char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Refuses a file in an encoding that is read no further, naming it and the
// command that converts it.
[[noreturn]] void refuse_encoding(const options &o, const input &in,
                                  const char *encoding, const char *what) {
  std::string convert = std::string("iconv -f ") + encoding + " -t UTF-8";
  if (o.file)
    convert += " " + shell_word(o.file);
  fail(std::string(in.name()) + ": " + what +
           "; convert it to UTF-8 first: " + convert,
       1);
}

// Whether every byte of s at an index i with i % step != at is zero, and
// some other byte not: the shape of UTF-16 or UTF-32 text in ASCII.
bool zeros_but(std::string_view s, std::size_t step, std::size_t at) {
  bool other = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i % step != at && s[i] != '\0')
      return false;
    other = other || s[i] != '\0';
  }
  return other;
}

// The encoding of the input, from its byte order mark: a UTF-8 mark is
// taken off and written back; UTF-16 is read as UTF-8 and written back as
// it came; UTF-32, and UTF-16 or UTF-32 without a mark, are refused.
void read_encoding(const options &o, input &in, output &out) {
  const std::string_view head = in.peek(4);
  if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4))
    refuse_encoding(o, in, "UTF-32LE", "UTF-32LE");
  if (head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    refuse_encoding(o, in, "UTF-32BE", "UTF-32BE");
  const bool le = head.substr(0, 2) == "\xFF\xFE";
  if (le || head.substr(0, 2) == "\xFE\xFF") {
    in.skip(2);
    in.decode(!le, le ? "UTF-16LE" : "UTF-16BE");
    out.encode(!le);
    out.put(utf8_bom); // U+FEFF, written in the file's own encoding
    return;
  }
  if (head.substr(0, 3) == utf8_bom) {
    in.skip(3);
    out.put(utf8_bom);
    return;
  }
  // Without a mark: the first line of ASCII text in UTF-16 or UTF-32 has a
  // NUL at every second or at three of every four places.
  std::string_view first = in.peek(look_ahead);
  first = first.substr(0, std::min(first.find('\n'), look_ahead));
  const struct {
    std::size_t step, at;
    const char *name;
  } shapes[] = {{4, 0, "UTF-32LE"},
                {4, 3, "UTF-32BE"},
                {2, 0, "UTF-16LE"},
                {2, 1, "UTF-16BE"}};
  for (const auto &s : shapes)
    if (first.size() >= 2 * s.step && zeros_but(first, s.step, s.at))
      refuse_encoding(
          o, in, s.name,
          (std::string(s.name) + " without a byte order mark").c_str());
}

// What the first records of head say of each delimiter that is found by
// itself.
struct reading {
  char delimiter;
  std::size_t first;  // fields of the first record; 0 if it is not whole
  bool steady = true; // every later record has as many
};

reading read_ahead(char d, std::string_view head, bool all) {
  reading r{d, 0};
  record_reader rec(d);
  std::size_t at = 0;
  for (std::size_t k = 0; k < look_ahead_records;) {
    at += rec.take(head.data() + at, head.size() - at);
    if (!rec.whole() && (!all || !rec.finish() || rec.empty()))
      break; // cut off by the look-ahead, or a quote never closed
    const std::size_t fields = rec.in_hand().fields;
    if (fields > 0) {
      if (k++ == 0)
        r.first = fields;
      else if (fields != r.first)
        r.steady = false;
    }
    rec.clear();
  }
  return r;
}

// The delimiter of ',', ';' and tab under which the first record splits
// into the most fields; where two split it alike, the one under which the
// records after it keep that many fields.  A file of one column gets ','.
// all: head is the whole input.
char find_delimiter(const input &in, std::string_view head, bool all) {
  reading r[sizeof delimiters];
  std::size_t most = 0;
  bool any = false;
  for (std::size_t j = 0; j < sizeof delimiters; ++j) {
    r[j] = read_ahead(delimiters[j], head, all);
    most = std::max(most, r[j].first);
    any = any || r[j].first > 0;
  }
  if (!any && !all)
    fail(std::string(in.name()) + ": no record ends in the first " +
             std::to_string(look_ahead >> 10) +
             " KiB; choose the delimiter with -d",
         1);
  if (most <= 1)
    return delimiters[0];
  std::string tied; // their names, for the message
  char last = 0;
  char steady = 0;
  std::size_t ties = 0;
  std::size_t steadies = 0;
  for (const reading &c : r) {
    if (c.first != most)
      continue;
    ++ties;
    last = c.delimiter;
    tied += tied.empty() ? "" : " or ";
    tied += c.delimiter == '\t' ? std::string("tab")
                                : "'" + std::string(1, c.delimiter) + "'";
    if (c.steady) {
      steady = c.delimiter;
      ++steadies;
    }
  }
  if (ties == 1)
    return last;
  if (steadies == 1)
    return steady;
  fail(std::string(in.name()) + ": the delimiter may be " + tied +
           "; choose it with -d",
       1);
}

// The verdict words, in the order of the rules, for --summary.
constexpr std::string_view words[] = {
    "boy",       "girl",      "invalid1",  "invalid2", "invalid3", "invalid4",
    "invalid5",  "invalid6",  "invalid6a", "invalid7", "invalid8", "invalid9",
    "invalid10", "invalid11", "invalid12", "invalid13"};
constexpr std::size_t word_count = sizeof words / sizeof words[0];

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

class checker {
public:
  checker(const options &o, const char *name, char delimiter, output &out)
      : o_(o), name_(name), delim_(delimiter), rec_(delimiter, o.format),
        out_(out) {
    if (!o.header && o.column)
      col_ = column_number(o.column) - 1;
    rec_.want(col_);
  }

  // A first line "sep=X", as Excel writes it, is written as it is.
  void sep_line(std::string_view line) {
    out_.put(line);
    ++line_;
  }

  void feed(std::string_view s) {
    // Up to the first record with fields, one record at a time: it tells
    // which field of the records after it is checked.
    while (width_ == 0 && !s.empty()) {
      s.remove_prefix(rec_.take(s.data(), s.size()));
      if (!rec_.whole())
        return;
      write(rec_.in_hand());
      rec_.clear();
    }
    rec_.read(
        s.data(), s.size(),
        [](void *c, const record *r, std::size_t n) {
          for (std::size_t k = 0; k < n; ++k)
            static_cast<checker *>(c)->write(r[k]);
        },
        this);
  }

  // The input has ended: the last record, then what is said of the run.
  void end(const input &in) {
    const char *fault = in.invalid()    ? "not valid "
                        : rec_.finish() ? nullptr
                                        : "quote never closed";
    if (fault) {
      // The records before it stand: they are written, then the error.
      out_.flush();
      fail(std::string(name_) + ": row " + std::to_string(row_ + 1) +
               " (line " + std::to_string(line_) + "): " + fault +
               (in.invalid() ? in.encoding() : ""),
           1);
    }
    if (!rec_.empty())
      write(rec_.in_hand());
    out_.flush();
    close_output();
    if (longer_ > 0)
      note(std::string("rcheck-csv: ") + name_ + ": " +
           std::to_string(longer_) + (longer_ == 1 ? " row" : " rows") +
           " longer than the " + (o_.header ? "header" : "first record") +
           (longer_ == 1 ? ": row " : "; the first is row ") +
           std::to_string(longer_row_) + " (line " +
           std::to_string(longer_line_) + ")\n");
    if (o_.summary)
      summary();
  }

private:
  // Writes a record again, with what is appended to it.
  void write(const record &r) {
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

  // The first record that is no empty line: the header, or the first row.
  void first_record(const record &r) {
    const std::size_t n = width_ = r.fields;
    if (!o_.column) {
      if (n != 1)
        fail(std::string(name_) + ": " + std::to_string(n) +
                 " columns; choose one with -c",
             1);
      col_ = 0;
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
      if (o_.born)
        append("born");
    } else {
      check(r.cell());
    }
  }

  // The header's field named by -c, matched byte for byte, else the column
  // of that number.
  void find_column(std::string_view header) {
    struct search {
      checker &c;
      std::string_view name;
      std::size_t at = 0, found = static_cast<std::size_t>(-1);
      std::string names{}; // the first of them, for a message
      std::string value{};
    } s{*this, o_.column};
    rec_.each_field(
        header,
        [](void *p, std::string_view field) {
          auto &s = *static_cast<search *>(p);
          // Enough of a value to tell whether it is the name, and to show.
          constexpr std::size_t shown = 40;
          const std::string_view v =
              value(s.c.o_.format, field, s.value,
                    std::max(s.name.size() + 1, shown + 1));
          if (v == s.name && s.found > s.at)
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
    col_ = s.found;
    if (col_ < width_)
      return;
    const std::size_t k = column_number(o_.column);
    if (k == 0 || k > width_)
      fail(std::string(name_) + ": no column '" + o_.column +
               "' in the header; its " + std::to_string(width_) +
               (width_ == 1 ? " column is " : " columns are ") + s.names,
           1);
    col_ = k - 1;
  }

  // Appends a field, quoted (CSV) or escaped (TSV) where it holds the
  // delimiter, as Python's csv writer does.
  void append(std::string_view field) {
    out_.put({&delim_, 1});
    if (plain_)
      out_.put(field);
    else
      append_quoted(field);
  }
  [[gnu::noinline]] void append_quoted(std::string_view field) {
    if (field.find(delim_) == std::string_view::npos) {
      out_.put(field);
      return;
    }
    if (o_.format == dialect::csv) {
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

  void check(std::string_view field) {
    std::string_view cell = value(o_.format, field, value_, judged_length);
    // Of a cell of digits alone, how many; else 0.  Only --slash and
    // --summary ask.
    const std::size_t digits =
        (o_.slash || o_.summary) && all_digits(cell) ? cell.size() : 0;
    if (o_.slash && (digits == 9 || digits == 10)) {
      std::memcpy(slashed_, cell.data(), slash_at);
      slashed_[slash_at] = '/';
      std::memcpy(slashed_ + slash_at + 1, cell.data() + slash_at,
                  cell.size() - slash_at);
      cell = {slashed_, cell.size() + 1};
    }
    const verdict v = judge(cell);
    append(v.word);
    if (o_.summary) {
      ++rows_;
      for (std::size_t k = 0; k < word_count; ++k)
        if (words[k] == v.word)
          ++counts_[k];
      nine_ += digits == 9 ? 1 : 0;
      ten_ += digits == 10 ? 1 : 0;
    }
    if (o_.born)
      append_born(v);
  }

  // Kept out of check(), so that its buffer costs no stack check for
  // every cell.
  [[gnu::noinline]] void append_born(const verdict &v) {
    char date[32] = "";
    if (v.word == "boy" || v.word == "girl")
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", birth_year(v.year),
                    v.month, v.day);
    append(date);
  }

  // The rows checked and how many got each verdict, on standard error.
  void summary() const {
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
        add(counts_[k], words[k].data());
    if (nine_ > 0 && ten_ > 0)
      add(nine_, "of nine digits alone, beside ten-digit ones: a leading "
                 "zero lost? (see --slash in rcheck-csv(1))");
    note(s);
  }

  const options &o_;
  const char *name_;
  char delim_;
  // No field that is appended can hold the delimiter: they are made of
  // lower-case letters, digits and hyphens.
  bool plain_ =
      std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-").find(delim_) ==
      std::string_view::npos;
  record_reader rec_;
  output &out_;
  std::size_t width_ = 0; // fields of the first record; 0 before it
  std::size_t col_ = 0;   // the column checked, counted from 0
  std::size_t row_ = 0;   // records ended so far, empty lines among them
  std::size_t line_ = 1;  // the line that the record in hand begins on
  std::size_t longer_ = 0, longer_row_ = 0, longer_line_ = 0;
  std::size_t rows_ = 0, counts_[word_count] = {}, nine_ = 0, ten_ = 0;
  std::string value_;         // the checked cell's value, where it is unquoted
  char slashed_[long_length]; // the same, with --slash, given its slash
};

void run(const options &o) {
  // A descriptor left closed would be taken by the input file.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF)
    fail("standard output is closed", 1);
  input in(o);
  output out;
  read_encoding(o, in, out);
  // The look-ahead: the first records, enough to find the delimiter.
  std::string head;
  while (!in.ended() && head.size() < look_ahead)
    head.append(in.next());
  std::string_view rest = head;
  // Excel's "sep=X" line names the delimiter.
  char delimiter = o.delimiter;
  std::string_view sep;
  if (o.format == dialect::csv && rest.substr(0, 4) == "sep=" &&
      rest.size() >= 5 && delimiter_ok(rest[4], o.format) &&
      (rest.size() == 5 || rest[5] == '\n' || rest[5] == '\r')) {
    const std::size_t eol = rest.size() == 5              ? 0
                            : rest.substr(5, 2) == "\r\n" ? 2
                                                          : 1;
    sep = rest.substr(0, 5 + eol);
    rest.remove_prefix(sep.size());
    if (!delimiter)
      delimiter = head[4];
  }
  // The look-ahead is the same bytes however the input arrives.
  if (!delimiter)
    delimiter =
        o.format == dialect::tsv
            ? '\t'
            : find_delimiter(in, rest.substr(0, look_ahead - sep.size()),
                             in.ended() && head.size() <= look_ahead);
  checker c(o, in.name(), delimiter, out);
  if (!sep.empty())
    c.sep_line(sep);
  c.feed(rest);
  std::string().swap(head);
  while (!in.ended())
    c.feed(in.next());
  c.end(in);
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
