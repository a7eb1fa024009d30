// The whole output for the entry 855101/1234, written out line by line,
// and for long entries that begin with it; the trace and the whole output
// of 200101/000.
#ifndef RCHECK_TESTS_EXAMPLE_H
#define RCHECK_TESTS_EXAMPLE_H

#include <cstddef>
#include <string>

// The trace of its ten digit positions, which any entry that begins
// 855101/1234 shares.
inline const std::string example_trace =
    "0 8 8\n8 8 8\n80 5 5\n85 5 5\n850 5 5\n855 5 5\n"
    "8550 1 1\n8551 1 1\n85510 0 0\n85510 0 0\n855100 1 1\n855101 1 1\n"
    "8551010 1 1\n8551011 1 1\n85510110 2 2\n85510112 2 2\n"
    "855101120 3 3\n855101123 3 3\n8551011230 4 4\n8551011234 4 4\n";

// Its first n lines: the trace of an entry that begins as 855101/1234 does
// but stops before position 10.
inline std::string example_trace_head(std::size_t n) {
  std::size_t end = 0;
  for (; n > 0; --n)
    end = example_trace.find('\n', end) + 1;
  return example_trace.substr(0, end);
}

inline const std::string example = "855101/1234\n" + example_trace +
                                   "8551011234\n85\n1\n1\n1\n"
                                   "invalid12\n";

// The trace of 200101/000, which passes every rule ("boy"), and of every
// entry that begins with it; then its whole answer.
inline const std::string boy_trace =
    "0 2 2\n2 2 2\n20 0 0\n20 0 0\n200 0 0\n200 0 0\n2000 1 1\n2001 1 1\n"
    "20010 0 0\n20010 0 0\n200100 1 1\n200101 1 1\n2001010 0 0\n"
    "2001010 0 0\n20010100 0 0\n20010100 0 0\n200101000 0 0\n"
    "200101000 0 0\n";

inline const std::string boy_answer =
    "200101/000\n" + boy_trace + "200101000\n20\n1\n1\n0\nboy\n";

// An entry of n bytes that begins 855101/1234, so that it gets the trace
// of its ten digit positions and then invalid4.
inline std::string long_entry(std::size_t n) {
  return "855101/1234" + std::string(n - 11, 'x');
}

inline std::string long_answer(std::size_t n) {
  return long_entry(n) + "\n" + example_trace + "invalid4\n";
}

#endif
