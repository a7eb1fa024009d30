// Feeds the record reader any bytes, as CSV, escaped CSV or TSV, in pieces of
// any size, and checks that no byte is lost, added or moved and that the pieces
// change nothing; and the same bytes, as UTF-16, read as UTF-8 and written
// back.  Every check aborts, so none of them is lost to NDEBUG.
#include "csv_reader.h"
#include "csv_value.h"
#include "utf16.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool ok) {
  if (!ok)
    std::abort();
}

struct seen {
  std::string bytes, end;
  std::size_t fields;
  std::vector<std::string> each; // each_field() on the body
  std::string cell;              // the field asked for
  bool closed;
};

// The size of the next piece: the sizes given, in turn, or all the rest.
std::size_t next_piece(std::string_view sizes, std::size_t &turn,
                       std::size_t rest) {
  return sizes.empty()
             ? rest
             : static_cast<unsigned char>(sizes[turn++ % sizes.size()]) + 1;
}

// A record, without each_field()'s fields.
seen snapshot(const record &r, bool closed) {
  return {std::string(r.body()),
          std::string(r.line_end()),
          r.fields,
          {},
          std::string(r.cell()),
          closed};
}

// Splits data, handed over in pieces of the sizes that sizes gives in turn,
// asking for the field want of each record.
std::vector<seen> split(char delimiter, dialect d, std::string_view data,
                        std::string_view sizes, std::size_t want) {
  std::vector<seen> out;
  record_reader r(delimiter, d);
  r.want(want);
  auto keep = [&](bool closed) {
    const record rec = r.current();
    seen k = snapshot(rec, closed);
    r.each_field(
        rec.body(),
        [](void *p, std::string_view f) {
          static_cast<std::vector<std::string> *>(p)->emplace_back(f);
        },
        &k.each);
    // The value of every field can be read, within its limit.
    std::string scratch;
    for (const std::string &f : k.each)
      require(value(d, f, scratch, 12).size() <= 12);
    out.push_back(k);
    r.clear();
  };
  std::size_t turn = 0;
  while (!data.empty()) {
    const std::size_t piece = next_piece(sizes, turn, data.size());
    // A piece of its own, so that the reader cannot read past it.
    const std::string p(data.substr(0, piece));
    const std::size_t n = r.take(p.data(), p.size());
    data.remove_prefix(n);
    if (r.whole())
      keep(true);
    else
      require(n == p.size());
  }
  const bool closed = r.finish();
  if (!r.empty())
    keep(closed);
  else
    require(closed);
  return out;
}

// The same with read(), which takes whole pieces and hands over the
// records that they end in batches.
std::vector<seen> split_read(char delimiter, dialect d, std::string_view data,
                             std::string_view sizes, std::size_t want) {
  struct state {
    record_reader r;
    std::vector<seen> out;
  } st{record_reader(delimiter, d), {}};
  st.r.want(want);
  std::size_t turn = 0;
  while (!data.empty()) {
    const std::size_t piece = next_piece(sizes, turn, data.size());
    const std::string p(data.substr(0, piece));
    data.remove_prefix(p.size());
    st.r.read(
        p.data(), p.size(),
        [](void *c, const record *r, std::size_t n) {
          auto &out = static_cast<state *>(c)->out;
          for (std::size_t k = 0; k < n; ++k)
            out.push_back(snapshot(r[k], true));
        },
        &st);
  }
  const bool closed = st.r.finish();
  if (!st.r.empty())
    st.out.push_back(snapshot(st.r.current(), closed));
  return st.out;
}

// UTF-16 read as UTF-8 and written back is the same bytes, as far as it
// is valid, however the pieces fall.
void utf16_round_trip(bool big, std::string_view in, std::size_t piece) {
  std::string utf8;
  std::size_t at = 0;
  bool invalid = false;
  while (at < in.size() && !invalid) {
    const std::string_view p = in.substr(at, piece);
    char out[64];
    const converted c =
        utf16_to_utf8(big, reinterpret_cast<const unsigned char *>(p.data()),
                      p.size(), out, sizeof out);
    utf8.append(out, c.written);
    at += c.taken;
    invalid = c.invalid;
    if (c.taken == 0 && !invalid)
      break; // a unit or pair cut short at the end
  }
  std::string back;
  std::size_t done = 0;
  while (done < utf8.size()) {
    char out[64];
    const converted c = utf8_to_utf16(
        big, reinterpret_cast<const unsigned char *>(utf8.data() + done),
        std::min(utf8.size() - done, piece), out, sizeof out);
    require(!c.invalid);
    back.append(out, c.written);
    done += c.taken;
    if (c.taken == 0)
      piece += 1; // a character cut short by the piece: a larger one
  }
  require(back == in.substr(0, at));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 4)
    return 0;
  const dialect d = data[0] & 1    ? dialect::tsv
                    : data[0] & 16 ? dialect::csv_escaped
                                   : dialect::csv;
  const char delimiter = ",;\t|"[(data[0] >> 1) % 4];
  const std::size_t want = data[1] % 4;
  // The piece sizes, then the input.
  const std::size_t k = data[2] % 8;
  if (size < 3 + k)
    return 0;
  const std::string_view sizes(reinterpret_cast<const char *>(data) + 3, k);
  const std::string_view in(reinterpret_cast<const char *>(data) + 3 + k,
                            size - 3 - k);
  const auto whole = split(delimiter, d, in, {}, want);
  const auto pieces =
      split(delimiter, d, in, sizes.empty() ? "\0" : sizes, want);

  std::string again;
  for (std::size_t j = 0; j < whole.size(); ++j) {
    const seen &r = whole[j];
    const bool last = j + 1 == whole.size();
    again += r.bytes + r.end;
    // Each record but the last ends in a line end; only the last may be
    // left open.
    require(r.end == "\n" || r.end == "\r\n" ||
            (r.end == "\r" && d != dialect::tsv) || (last && r.end.empty()));
    require(r.closed || last);
    // An empty line holds no field, and every other record one at least;
    // each_field() finds as many as take() counted.
    require((r.fields == 0) == (r.bytes.empty() && !r.end.empty()));
    require(r.each.size() == r.fields);
    require(r.cell == (want < r.fields ? r.each[want] : ""));
    // Without quotes or escapes, the fields are the bytes between the
    // delimiters.
    const std::string_view special = d == dialect::csv   ? "\""
                                     : d == dialect::tsv ? "\\"
                                                         : "\"\\";
    if (r.bytes.find_first_of(special) == std::string::npos && r.fields > 0) {
      std::string joined = r.each[0];
      for (std::size_t i = 1; i < r.each.size(); ++i)
        joined += delimiter + r.each[i];
      require(joined == r.bytes);
    }
    // Pieces change nothing.
    require(pieces.size() > j && pieces[j].bytes == r.bytes &&
            pieces[j].end == r.end && pieces[j].each == r.each &&
            pieces[j].cell == r.cell && pieces[j].closed == r.closed);
    // A record is read alike alone.
    const auto alone = split(delimiter, d, r.bytes + r.end, sizes, want);
    require(alone.size() == 1 && alone[0].each == r.each);
  }
  utf16_round_trip(data[0] & 8, in,
                   sizes.empty() ? in.size() + 1
                                 : static_cast<unsigned char>(sizes[0]) + 2);
  require(pieces.size() == whole.size());
  // read() finds the same records, whatever the pieces.
  const auto read = split_read(delimiter, d, in, sizes, want);
  require(read.size() == whole.size());
  for (std::size_t j = 0; j < read.size(); ++j)
    require(read[j].bytes == whole[j].bytes && read[j].end == whole[j].end &&
            read[j].fields == whole[j].fields &&
            read[j].cell == whole[j].cell && read[j].closed == whole[j].closed);
  require(again == in);
  return 0;
}
