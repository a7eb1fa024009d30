// rcheck: reads birth numbers from standard input, one per line, until a
// line "end", and writes the trace and verdict of each to standard output.
#include "io.h"
#include "vypis.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unistd.h>

std::string a; // the line last read

namespace {

// rcheck takes no argument; "--", the end of options, is allowed.
void refuse_arguments(int argc, char **argv) {
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]) != "--"))
    die("usage: rcheck < file", 2);
}

[[noreturn]] void die_line_too_long() {
  errno = ENOMEM;
  die_errno("line too long");
}

} // namespace

int main(int argc, char **argv) {
  refuse_arguments(argc, argv);
  refuse_same_file(STDIN_FILENO);
  // A line is held whole, in a and in the copy handed to vypis, so one too
  // long for the memory we may use ends the run here, as std::bad_alloc or,
  // past the string's maximum size, std::length_error.  Both allocations
  // come before the line's first output byte, and vypis allocates nothing
  // itself, so every earlier line has been answered in full and nothing of
  // this one is written.
  try {
    while (read_line(a)) {
      if (a == "end") {
        unread();
        break;
      }
      vypis(a);
    }
  } catch (const std::bad_alloc &) {
    die_line_too_long();
  } catch (const std::length_error &) {
    die_line_too_long();
  }
  close_output();
  return 0;
}
