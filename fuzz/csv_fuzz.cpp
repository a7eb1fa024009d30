// Feeds the record splitter any bytes, in pieces of any size, and checks
// that no byte is lost, added or moved and that the pieces change nothing.
// Every check aborts, so none of them is lost to NDEBUG.
#include "csv.h"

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

struct record {
  std::string bytes, end;
  std::vector<std::string> fields;
  bool closed;
};

// Splits data, handed over in pieces of at most piece bytes.
std::vector<record> split(char delimiter, std::string_view data,
                          std::size_t piece) {
  std::vector<record> out;
  csv_record r(delimiter);
  auto keep = [&](bool closed) {
    record k{std::string(r.body()), std::string(r.line_end()), {}, closed};
    for (std::size_t i = 0; i < r.fields(); ++i)
      k.fields.emplace_back(r.field(i));
    out.push_back(k);
    r.clear();
  };
  while (!data.empty()) {
    const std::string_view p = data.substr(0, piece);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size < 2)
    return 0;
  const char delimiter = ",;\t"[data[0] % 3];
  const std::size_t piece = data[1] % 8 + 1;
  const std::string_view in(reinterpret_cast<const char *>(data) + 2, size - 2);
  const auto whole = split(delimiter, in, in.size() + 1);
  const auto pieces = split(delimiter, in, piece);

  std::string again;
  for (std::size_t k = 0; k < whole.size(); ++k) {
    const record &r = whole[k];
    const bool last = k + 1 == whole.size();
    again += r.bytes + r.end;
    // Each record but the last ends in a line end; only the last may be
    // left open.
    require(r.end == "\n" || r.end == "\r\n" || r.end == "\r" ||
            (last && r.end.empty()));
    require(r.closed || last);
    // An empty line holds no field, and every other record one at least.
    require(r.fields.empty() == (r.bytes.empty() && !r.end.empty()));
    // Without quotes, the fields are the bytes between the delimiters.
    if (r.bytes.find('"') == std::string::npos && !r.bytes.empty()) {
      std::string joined = r.fields[0];
      for (std::size_t i = 1; i < r.fields.size(); ++i)
        joined += delimiter + r.fields[i];
      require(joined == r.bytes);
    }
    // Pieces change nothing.
    require(pieces.size() > k && pieces[k].bytes == r.bytes &&
            pieces[k].end == r.end && pieces[k].fields == r.fields &&
            pieces[k].closed == r.closed);
    // A record is read alike alone.
    const auto alone = split(delimiter, r.bytes + r.end, piece);
    require(alone.size() == 1 && alone[0].fields == r.fields);
  }
  require(pieces.size() == whole.size());
  require(again == in);
  return 0;
}
