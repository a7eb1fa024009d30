// bound SECONDS BYTES COMMAND [ARG...]
//
// Runs COMMAND with the bounds of the test harness, for the scripts among
// the tests: its standard streams are this program's, it runs in a process
// group of its own, dies with this program, and may write at most BYTES to
// a file.  Exits with COMMAND's status, or 128 + the signal that killed
// it.  A bound passed (SECONDS, after which the whole group is killed,
// BYTES, or the CPU time) is said on standard error as "bound: ...", with
// status 124, as timeout(1) has it.
#include "harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fputs("usage: bound SECONDS BYTES COMMAND [ARG...]\n", stderr);
    return 2;
  }
  harness::Launch l;
  l.limit = std::chrono::milliseconds(
      static_cast<long>(std::strtod(argv[1], nullptr) * 1000));
  l.files = std::strtoull(argv[2], nullptr, 10);
  l.program = argv[3];
  l.args.assign(argv + 4, argv + argc);
  const harness::Ending e =
      harness::start({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, l)
          ->wait_quietly();
  if (const char *breach = harness::breach(e)) {
    std::fprintf(stderr, "bound: %s: %s: killed\n", argv[3], breach);
    return 124;
  }
  return e.signal != 0 ? 128 + e.signal : e.status;
}
