// The standard streams: the line reader, the whole-line writer, the block
// reader and writer, and the one-line error exits.  What each promises the
// user (the messages, when a run ends) is told in the manuals.
#ifndef RCHECK_IO_H
#define RCHECK_IO_H

#include <cstddef>
#include <string>
#include <string_view>

// Input is read, and a line is copied for its one write, in blocks of this
// many bytes; a line held in more than this is given back once answered.
constexpr std::size_t block_size = std::size_t{64} << 10;

// Reads the next line of standard input into line, without its newline.
// False at end of input; a last line without a newline is still a line.
// Input is read a block at a time, as it arrives; a read error ends the
// run through die_errno("read error").  The storage of a line longer than
// a block is given back before the next line is read.
bool read_line(std::string &line);

// Gives back to a seekable standard input what was read past the last line
// taken, so that whoever reads the file next starts on the line after it.
// Does nothing on a pipe or a terminal.
void unread();

// Hands n bytes at p, and then a newline, to standard output as one line:
// in one write(2), or one writev(2) for a line of a block or more.  A short
// or interrupted write is finished, a would-block one waited on; a write
// that takes nothing counts as a full device, and any failure ends the run
// through die_errno("write error").
void write_line(const char *p, std::size_t n);

// Reads what has arrived on fd, at most n bytes, into p: the count, 0 at
// the end of input.  An interrupted read is made again, a would-block one
// waited on; any other failure ends the run through die_errno(what).
std::size_t read_block(int fd, char *p, std::size_t n, const char *what);

// Hands all n bytes at p to standard output, in as few writes as the
// system takes; a failure ends the run as in write_line.
void write_all(const char *p, std::size_t n);

// Refuses, through fail("input file is output file", 1), to read from in a
// regular file that standard output writes to while something is left to
// read: the output would be read back, or overwrite the input not yet
// read.  A check that cannot be made refuses too; a stream that is not
// open at all is left to fail when it is used.
void refuse_same_file(int in);

// Closes standard output and ends the run through die_errno("write error")
// if the close reports an error that no write did (a full disk or quota on
// NFS, say).  A standard output that was never open is not an error.
void close_output();

// Names the program in the messages below ("rcheck" unless set).
void set_program(const char *name);

// Writes "<program>: <what>: <the system's reason for errno>" to standard
// error and exits with status 1, as err(3) does.  It allocates nothing, so
// it also serves when memory has run out.
[[noreturn]] void die_errno(const char *what);

// Writes "<program>: <what>" to standard error and exits with status, as
// errx(3) does.
[[noreturn]] void fail(std::string_view what, int status);

// Writes text to standard error as it is, in one write.
void note(std::string_view text);

// Writes line and a newline to standard error and exits with status.
[[noreturn]] void die(std::string_view line, int status);

#endif
