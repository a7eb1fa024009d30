// The value of a field, its quotes or escapes undone, as rcheck-csv checks
// it and matches it against a name.
#ifndef RCHECK_CSV_VALUE_H
#define RCHECK_CSV_VALUE_H

#include "csv_reader.h"

#include <cstddef>
#include <string>
#include <string_view>

// The value of a field as a record's cell() gives it, at most limit bytes of
// it, in out or in the field itself.  CSV: the quotes taken off and doubled
// quotes made one; bytes after the closing quote are kept, as Python's csv
// module keeps them.  Escaped CSV: the quotes taken off, and a backslash
// before a byte stands for that byte.  TSV: \0 \b \f \n \r \t \v are NUL,
// backspace, form feed, LF, CR, tab and vertical tab; a backslash before
// any other byte stands for that byte.  In both dialects with escapes, \N
// alone is an empty value (NULL).
//
// A field with nothing to undo, which is most, is its own value, found in
// line; undone() reads the others: a field that begins with a quote, or
// in a dialect with escapes one that holds a backslash.
std::string_view undone(dialect d, std::string_view field, std::string &out,
                        std::size_t limit);
inline std::string_view value(dialect d, std::string_view field,
                              std::string &out, std::size_t limit) {
  const bool plain = d == dialect::csv ? field.empty() || field[0] != '"'
                     : d == dialect::tsv
                         ? field.find('\\') == std::string_view::npos
                         : (field.empty() || field[0] != '"') &&
                               field.find('\\') == std::string_view::npos;
  return plain ? field.substr(0, limit) : undone(d, field, out, limit);
}

// The number, counted from 1, of the first field of the whole record body
// whose value is name, its fields split by r; 0 where there is none.
std::size_t field_named(record_reader &r, dialect d, std::string_view body,
                        std::string_view name);

#endif
