#include "csv_look_ahead.h"

#include "csv_value.h"
#include "io.h"

#include <algorithm>

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
// The delimiters that are found by themselves, the first preferred where
// a file has only one column.
constexpr char delimiters[] = {',', ';', '\t'};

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
  std::string_view first = in.peek(look_ahead_bytes);
  first = first.substr(0, std::min(first.find('\n'), look_ahead_bytes));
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
  // Text holds no NUL bytes, and UTF-16 holds one in each code unit of
  // ASCII: where a quarter of the first bytes are NULs, nearly all of them
  // at odd places (or at even ones), it is UTF-16 of letters that are not
  // all ASCII, a Czech header's say.
  const std::string_view ahead = in.peek(look_ahead_bytes);
  std::size_t nuls[2] = {0, 0};
  for (std::size_t i = 0; i < ahead.size(); ++i)
    nuls[i % 2] += std::size_t{ahead[i] == '\0'};
  for (std::size_t at = 0; at < 2; ++at) {
    const char *name = at == 1 ? "UTF-16LE" : "UTF-16BE";
    if (4 * (nuls[0] + nuls[1]) >= ahead.size() && ahead.size() >= 4 &&
        nuls[1 - at] * 10 <= nuls[at])
      refuse_encoding(
          o, in, name,
          (std::string(name) + " without a byte order mark").c_str());
  }
}

// Whether the look-ahead holds the marks of a database's dump: a field of
// tab-separated text that is \N alone (NULL), or a backslash before a tab
// or a line end (an escaped delimiter or line break).
bool looks_like_dump(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\')
      continue;
    const char c = s[i + 1];
    if (c == '\t' || c == '\n' || c == '\r')
      return true;
    const bool begins = i == 0 || s[i - 1] == '\t' || s[i - 1] == '\n';
    const bool ends = i + 2 == s.size() || s[i + 2] == '\t' ||
                      s[i + 2] == '\n' || s[i + 2] == '\r';
    if (c == 'N' && begins && ends)
      return true;
    ++i; // the byte after a backslash is never one itself
  }
  return false;
}

// What the first records of head say of each delimiter that is found by
// itself.
struct reading {
  char delimiter;
  std::size_t first;  // fields of the first record; 0 if it is not whole
  bool steady = true; // every later record has as many
  bool named = false; // the first record holds the name that -c gives
};

reading read_ahead(char d, const options &o, std::string_view head, bool all) {
  reading r{d, 0};
  record_reader rec(d, o.format);
  std::size_t at = 0;
  for (std::size_t k = 0; k < look_ahead_records;) {
    at += rec.take(head.data() + at, head.size() - at);
    // A record is cut off by the look-ahead, unless a CR ended it; or it
    // opens a quote that is never closed.
    if (!rec.whole() &&
        ((!all && !rec.ended()) || !rec.finish() || rec.empty()))
      break;
    const record got = rec.current();
    if (got.fields > 0) {
      if (k++ == 0) {
        r.first = got.fields;
        r.named = o.column && o.header &&
                  field_named(rec, o.format, got.body(), o.column) != 0;
      } else if (got.fields != r.first) {
        r.steady = false;
      }
    }
    rec.clear();
  }
  return r;
}

// The delimiter of ',', ';' and tab under which the first record splits
// into the most fields; where two split it alike, the one under which the
// records after it keep that many fields, else the one under which the
// header holds the column that -c names.  A file of one column gets ','.
// all: head is the whole input.
char find_delimiter(const input &in, const options &o, std::string_view head,
                    bool all) {
  reading r[sizeof delimiters];
  std::size_t most = 0;
  bool any = false;
  for (std::size_t j = 0; j < sizeof delimiters; ++j) {
    r[j] = read_ahead(delimiters[j], o, head, all);
    most = std::max(most, r[j].first);
    any = any || r[j].first > 0;
  }
  if (!any && !all)
    fail(std::string(in.name()) + ": no record ends in the first " +
             std::to_string(look_ahead_bytes >> 10) +
             " KiB; choose the delimiter with -d",
         1);
  if (most <= 1)
    return delimiters[0];
  std::string tied; // their names, for the message
  char last = 0;
  char steady = 0;
  char named = 0;
  std::size_t ties = 0;
  std::size_t steadies = 0;
  std::size_t names = 0;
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
    if (c.named) {
      named = c.delimiter;
      ++names;
    }
  }
  if (ties == 1)
    return last;
  if (steadies == 1)
    return steady;
  if (names == 1)
    return named;
  fail(std::string(in.name()) + ": the delimiter may be " + tied +
           "; choose it with -d",
       1);
}

} // namespace

bool delimiter_ok(char c, dialect d) {
  // In a dump, these follow a backslash as escapes of their own (\n, \N,
  // \0, \.): PostgreSQL refuses them as its text format's delimiter.
  const bool escape_letter =
      (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == 'N';
  return c != '"' && c != '\r' && c != '\n' &&
         static_cast<unsigned char>(c) < 128 &&
         (d == dialect::csv || c != '\\') &&
         (d != dialect::tsv || !escape_letter);
}

beginning look_ahead(const options &o, input &in, output &out,
                     std::string &head) {
  read_encoding(o, in, out);
  while (!in.ended() && head.size() < look_ahead_bytes)
    head.append(in.next_piece());
  beginning b{o.delimiter, {}, head};
  std::string_view &rest = b.rest;
  // Excel's "sep=X" line names the delimiter.
  if (o.format != dialect::tsv && rest.substr(0, 4) == "sep=" &&
      rest.size() >= 5 && delimiter_ok(rest[4], o.format) &&
      (rest.size() == 5 || rest[5] == '\n' || rest[5] == '\r')) {
    const std::size_t eol = rest.size() == 5              ? 0
                            : rest.substr(5, 2) == "\r\n" ? 2
                                                          : 1;
    b.sep = rest.substr(0, 5 + eol);
    rest.remove_prefix(b.sep.size());
    if (!b.delimiter)
      b.delimiter = head[4];
  }
  // The look-ahead is the same bytes however the input arrives.
  if (b.delimiter)
    return b;
  if (o.format == dialect::tsv) {
    b.delimiter = '\t';
    return b;
  }
  const std::string_view window =
      rest.substr(0, look_ahead_bytes - b.sep.size());
  b.delimiter = find_delimiter(in, o, window,
                               in.ended() && head.size() <= look_ahead_bytes);
  if (b.delimiter == '\t' && o.format == dialect::csv &&
      looks_like_dump(window))
    fail(std::string(in.name()) +
             ": a database's dump, with \\N for NULL or backslash escapes: "
             "read it with --tsv, or give -d to read it as CSV",
         1);
  return b;
}
