// Windows-1250, the code page of Czech and Slovak Windows, and UTF-8: for
// rcheck-csv to tell a user the column whose name in a cp1250 header is
// the UTF-8 name given on the command line.
#ifndef RCHECK_CP1250_H
#define RCHECK_CP1250_H

#include <string>
#include <string_view>

// Whether s is valid UTF-8.
bool valid_utf8(std::string_view s);

// The UTF-8 text s in cp1250, into out; false where s is not UTF-8 or
// holds a character that cp1250 has not.
bool utf8_to_cp1250(std::string_view s, std::string &out);

#endif
