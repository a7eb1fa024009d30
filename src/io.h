// The standard streams: whole-line writes, waiting on non-blocking
// descriptors, and the one-line error exits.
#ifndef RCHECK_IO_H
#define RCHECK_IO_H

#include <cstddef>

// Hands n bytes at p, and then a newline, to standard output as one line:
// in one write(2), or one writev(2) for a line of 64 KiB or more.  A short
// or interrupted write is finished, a would-block one waited on; a write
// that takes nothing counts as a full device, and any failure ends the run
// through die("write error").
void putline(const char *p, std::size_t n);

// Closes standard output and ends the run through die("write error") if
// the close reports an error that no write did (a full disk or quota on
// NFS, say).  A standard output that was never open is not an error.
void closeout();

// Writes "rcheck: <what>: <reason for errno>" to standard error and exits
// with status 1.  It allocates nothing, so it also serves when memory has
// run out.
[[noreturn]] void die(const char *what);

// Writes n bytes at line, a whole line with its newline, to standard error
// and exits with status.
[[noreturn]] void fail(const char *line, std::size_t n, int status);

// Blocks until fd is ready for events (POLLIN or POLLOUT); for descriptors
// that were left non-blocking by whoever handed them to us.
void await(int fd, short events);

#endif
