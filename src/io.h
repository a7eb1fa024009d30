// The standard streams: whole-line writes, waiting on non-blocking
// descriptors, and the one-line error exit.
#ifndef RCHECK_IO_H
#define RCHECK_IO_H

#include <cstddef>

// Hands n bytes at p, and then a newline, to standard output as one line:
// in one write(2), or one writev(2) for a line of 64 KiB or more.  A short
// or interrupted write is finished, a would-block one waited on; any other
// failure ends the run through die("write error").
void putline(const char *p, std::size_t n);

// Writes "rcheck: <what>: <reason for errno>" to standard error and exits
// with status 1.  It allocates nothing, so it also serves when memory has
// run out.
[[noreturn]] void die(const char *what);

// Blocks until fd is ready for events (POLLIN or POLLOUT); for descriptors
// that were left non-blocking by whoever handed them to us.
void await(int fd, short events);

#endif
