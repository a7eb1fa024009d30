// What rcheck-csv finds before the first record: the encoding, Excel's
// "sep=" line and the delimiter, from the first bytes of the input.
#ifndef RCHECK_CSV_LOOK_AHEAD_H
#define RCHECK_CSV_LOOK_AHEAD_H

#include "csv_options.h"
#include "csv_streams.h"

#include <cstddef>
#include <string>
#include <string_view>

// How far ahead the delimiter is looked for: the records of this many
// bytes of text, and no more than this many records.
constexpr std::size_t look_ahead_bytes = std::size_t{64} << 10;
constexpr std::size_t look_ahead_records = 100;

struct beginning {
  char delimiter;
  std::string_view sep;  // a first line "sep=X", written back as it is
  std::string_view rest; // the rest of the look-ahead, records from here on
};

// Reads the encoding from the byte order mark, setting in to read UTF-16
// as UTF-8 and out to write it back, or refuses the input; then the first
// look_ahead_bytes of text into head, and what they say.
beginning look_ahead(const options &o, input &in, output &out,
                     std::string &head);

// Whether c can split fields in dialect d: one ASCII byte other than the
// quote, the line ends and, where it escapes, the backslash.
bool delimiter_ok(char c, dialect d);

#endif
