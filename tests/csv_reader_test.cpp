// The record reader, where its rules live: every hostile input split at
// every byte, by take() and by read(), read as it is read whole; and the
// scanners that find its stops held to a byte at a time.
#include "csv_reader.h"
#include "csv_stops.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct got {
  std::string bytes, cell;
  std::size_t eol, fields, line_breaks;
  bool backslashed_quote;
  bool operator==(const got &o) const {
    return bytes == o.bytes && cell == o.cell && eol == o.eol &&
           fields == o.fields && line_breaks == o.line_breaks &&
           backslashed_quote == o.backslashed_quote;
  }
};

got of(const record &r) {
  return {std::string(r.data, r.size),
          std::string(r.cell()),
          r.eol,
          r.fields,
          r.line_breaks,
          r.backslashed_quote};
}

// The records of in, handed over in the pieces that cuts mark, by take()
// or by read(); each piece a copy of its own, gone once it is taken.
std::vector<got> records_of(char delim, dialect d, const std::string &in,
                            const std::vector<std::size_t> &cuts,
                            bool by_read) {
  std::vector<got> out;
  record_reader r(delim, d);
  r.want(1);
  std::size_t from = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t to = k < cuts.size() ? cuts[k] : in.size();
    std::string piece = in.substr(from, to - from);
    from = to;
    if (by_read) {
      r.read(
          piece.data(), piece.size(),
          [](void *c, const record *rs, std::size_t n) {
            for (std::size_t j = 0; j < n; ++j)
              static_cast<std::vector<got> *>(c)->push_back(of(rs[j]));
          },
          &out);
      continue;
    }
    for (std::size_t at = 0; at < piece.size();) {
      at += r.take(piece.data() + at, piece.size() - at);
      if (r.whole()) {
        out.push_back(of(r.current()));
        r.clear();
      }
    }
  }
  if (r.finish() && !r.empty())
    out.push_back(of(r.current()));
  return out;
}

std::vector<got> by_take(char delim, dialect d, const std::string &in,
                         const std::vector<std::size_t> &cuts) {
  return records_of(delim, d, in, cuts, false);
}

std::vector<got> by_read(char delim, dialect d, const std::string &in,
                         const std::vector<std::size_t> &cuts) {
  return records_of(delim, d, in, cuts, true);
}

struct hostile {
  const char *what;
  dialect d;
  std::string data;
};

// Every state's edge: a stop as the last byte of a piece, and the byte
// that settles it as the first of the next.
const hostile files[] = {
    {"quotes, doubled quotes, line breaks inside", dialect::csv,
     "a,num,c\r\n\"x,\"\"y\"\"\",\"855101\r\n/0006\",\"\"\r\n"
     "\"\",\"\"\"\",z\rq,\"a\"b,c\n,,\n\n\r\n\"end"},
    {"a delimiter and then a quote", dialect::csv,
     "a,\"b\",\"c,d\"\n1,\"2\n3\",4\r\n"},
    {"a quote after a backslash, closing", dialect::csv,
     "id,note\n1,\"say \\\"hi\\\", ok\"\n2,\"C:\\temp\\\"\n"},
    {"backslash escapes in CSV", dialect::csv_escaped,
     "id,note,rc\n1,\"say \\\"hi\\\", ok\",855101/0006\n2,\"a\\\nb\",x\n"
     "3,\\N,a\\,b\n4,\"\"\"q\",\\\r\n5,\"x\\\\\",end\\"},
    {"a dump: escapes, CR as data, CRLF", dialect::tsv,
     "id\trc\r\n1\t\\N\r\n2\ta\\\tb\t855101/0006\n3\tq\r\"r\r\n4\t\\\\\\\n5\t"
     "855101/0006\r"},
};

TEST(CsvReader, EveryPieceEdgeReadsAsTheWhole) {
  for (const hostile &f : files) {
    const char delim = f.d == dialect::tsv ? '\t' : ',';
    const std::vector<got> want = by_take(delim, f.d, f.data, {});
    ASSERT_GE(want.size(), 2U) << f.what;
    for (std::size_t cut = 0; cut <= f.data.size(); ++cut) {
      EXPECT_EQ(by_take(delim, f.d, f.data, {cut}), want)
          << f.what << ", take(), split at " << cut;
      EXPECT_EQ(by_read(delim, f.d, f.data, {cut}), want)
          << f.what << ", read(), split at " << cut;
    }
    // A byte at a time.
    std::vector<std::size_t> each;
    for (std::size_t cut = 1; cut < f.data.size(); ++cut)
      each.push_back(cut);
    EXPECT_EQ(by_take(delim, f.d, f.data, each), want) << f.what;
    EXPECT_EQ(by_read(delim, f.d, f.data, each), want) << f.what;
  }
}

// At a block's edge, as rcheck-csv hands its input over: a delimiter as the
// last byte and a quote as the first of the next, a doubled quote split.
TEST(CsvReader, TheEdgeOfABlock) {
  const std::size_t edge = 65536;
  std::string delim_quote =
      "a,b\n" + std::string(edge - 5, 'x') + ",\"y\nz\",q\n";
  std::string doubled = "a,b\n\"" + std::string(edge - 6, 'x') + "\"\",z\",q\n";
  ASSERT_EQ(delim_quote[edge - 1], ',');
  ASSERT_EQ(delim_quote[edge], '"');
  ASSERT_EQ(doubled.substr(edge - 1, 2), "\"\"");
  // x...x, "y LF z", q; and "x...x"",z" (one quoted field), q.
  const std::pair<std::string, std::size_t> cases[] = {{delim_quote, 3},
                                                       {doubled, 2}};
  for (const auto &[in, fields] : cases) {
    const std::vector<got> want = by_take(',', dialect::csv, in, {});
    ASSERT_EQ(want.size(), 2U);
    EXPECT_EQ(want[1].fields, fields);
    EXPECT_EQ(by_read(',', dialect::csv, in, {edge}), want);
    EXPECT_EQ(by_take(',', dialect::csv, in, {edge}), want);
  }
}

// Each scanner marks the stops that a byte at a time finds, at every place
// of a span, the word scanner included where SSE2 is the machine's own.
TEST(CsvStops, EachScannerMarksWhatABytewiseLookFinds) {
  const word stops[5] = {repeated(','), repeated('"'), repeated('\r'),
                         repeated('\n'), repeated('\\')};
  const word_marks<4> words4(stops);
  const word_marks<5> words5(stops);
  const fast_marks<4> fast4(stops);
  const fast_marks<5> fast5(stops);
  std::mt19937 rng(2026);
  const char pool[] = {',', '"',  '\r',   '\n',   '\\',
                       'a', '\0', '\x80', '\xff', '\x2c' + 1};
  for (int round = 0; round < 2000; ++round) {
    char p[span];
    for (char &c : p)
      c = pool[rng() % sizeof pool];
    EXPECT_EQ(words4.mark(p), bytewise_marks(stops, 4, p, span));
    EXPECT_EQ(words5.mark(p), bytewise_marks(stops, 5, p, span));
    EXPECT_EQ(fast4.mark(p), bytewise_marks(stops, 4, p, span));
    EXPECT_EQ(fast5.mark(p), bytewise_marks(stops, 5, p, span));
  }
  // One stop at each place alone.
  for (std::size_t k = 0; k < span; ++k) {
    char p[span];
    std::fill(p, p + span, 'a');
    p[k] = '\n';
    EXPECT_EQ(words4.mark(p), word{1} << k);
    EXPECT_EQ(fast5.mark(p), word{1} << k);
  }
}

} // namespace
