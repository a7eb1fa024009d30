// The entry checker: one birth number in, its trace and verdict out.
#ifndef RCHECK_VYPIS_H
#define RCHECK_VYPIS_H

#include <cstddef>
#include <string>

// Takes one output line: n bytes at p, without the newline that ends it.
using linefn = void (*)(const char *p, std::size_t n);

// The digit value of a byte: '0' to '9' give 0 to 9, every other byte 10.
unsigned chtoi(char c);

// Checks one entry (a line without its newline) and writes its echo,
// digit trace, summary and verdict to standard output, each line in one
// write.  A failed write ends the process.
void vypis(std::string e);

// The same, handing every line to out instead of standard output.
void vypis(std::string e, linefn out);

#endif
