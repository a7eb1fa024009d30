// The real rcheck on files: the line loop, the whole output, and one write
// for every output line.
#include "example.h"
#include "harness.h"
#include "io.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace harness;

namespace {

TEST(LineLoop, WholeOutputOfOneEntry) {
  const Result r = run("855101/1234\nend\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.out, example));
  EXPECT_TRUE(same(r.err, ""));
}

TEST(LineLoop, EachLineUpToEnd) {
  // Lines around the size of the read and the write buffers.
  constexpr std::size_t block = block_size;
  const struct {
    const char *name;
    std::string in, out;
  } cases[] = {
      {"end first", "end\n855101/1234\n", ""},
      {"empty input", "", ""},
      {"no end", "12\n", "12\ninvalid1\n"},
      {"lines after end are not read", "1\nend\n2\nend\n3\n", "1\ninvalid1\n"},
      {"end without a newline", "1\nend", "1\ninvalid1\n"},
      {"last line without a newline", "1\n855101/1234",
       std::string("1\ninvalid1\n") + example},
      {"empty lines", "\n\nend\n", "\ninvalid1\n\ninvalid1\n"},
      {"look-alikes of end", "END\nEnd\nend \n end\nend\r\nendend\nen\nend\n",
       "END\ninvalid1\nEnd\ninvalid1\nend \ninvalid1\n end\ninvalid1\n"
       "end\r\ninvalid1\nendend\ninvalid1\nen\ninvalid1\n"},
      {"end after a NUL", bytes("end\0\nend\n"), bytes("end\0\ninvalid1\n")},
      {"a line of a block - 1", long_entry(block - 1) + "\nend\n",
       long_answer(block - 1)},
      {"a line of a block", long_entry(block) + "\nend\n", long_answer(block)},
      {"a line of a block + 1", long_entry(block + 1) + "\n12\n",
       long_answer(block + 1) + "12\ninvalid1\n"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const Result r = run(t.in);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same(r.out, t.out));
    EXPECT_TRUE(same(r.err, ""));
  }
}

// Lines of a CRLF file keep their carriage return: it is echoed, traced
// as a non-digit and counted in the length.
TEST(LineLoop, CarriageReturnsStayInTheLine) {
  const Result r = run("200101/000\r\n540101/000\r\n855101/1234\r\n");
  EXPECT_TRUE(same(
      r.out, "200101/000\r\n" + boy_trace +
                 "2001010000 10 \r\n2001010010 10 \r\n"
                 "2001010010\n20\n1\n1\n0\ninvalid6\n"
                 "540101/000\r\n"
                 "0 5 5\n5 5 5\n50 4 4\n54 4 4\n540 0 0\n540 0 0\n5400 1 1\n"
                 "5401 1 1\n54010 0 0\n54010 0 0\n540100 1 1\n540101 1 1\n"
                 "5401010 0 0\n5401010 0 0\n54010100 0 0\n54010100 0 0\n"
                 "540101000 0 0\n540101000 0 0\n"
                 "5401010000 10 \r\n5401010010 10 \r\n"
                 "5401010010\n54\n1\n1\n0\ninvalid13\n"
                 "855101/1234\r\n" +
                 example_trace + "invalid4\n"));
  EXPECT_EQ(r.status, 0);
}

TEST(LineLoop, RawBytesAreEchoedUnchanged) {
  const Result r = run(bytes("\0\n\xff\xfe\t\x80\nend\n"));
  EXPECT_TRUE(same(r.out, bytes("\0\ninvalid1\n\xff\xfe\t\x80\ninvalid1\n")));
}

// The fixture that the installed package is tested with: every verdict,
// the order of the scan's rules, CRLF, the line "end" and what follows it.
TEST(LineLoop, PackageFixture) {
  const std::string in = slurp(RCHECK_FIXTURE ".in");
  const std::string out = slurp(RCHECK_FIXTURE ".out");
  ASSERT_FALSE(in.empty());
  ASSERT_FALSE(out.empty());
  const Result r = run(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.out, out));
  EXPECT_TRUE(same(r.err, ""));
}

// Every output line is handed to the system whole, in a call of its own: a
// write, or for a line of a block or more, which only a huge entry's echo
// can be, a writev.
TEST(LineLoop, OneWritePerLine) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  constexpr std::size_t block = block_size;
  const Scratch log;
  const Result r =
      run(bytes("855101/1234\n12\n\n20010\0/000\n"
                "200101/000\r\n855101/12/4\n") +
              long_entry(block - 1) + "\n" + long_entry(block) + "\nend\n",
          {}, {Stream::path, "/dev/null"},
          under_strace(log.path(), {"-e", "trace=write,writev", "-e",
                                    "signal=none", "-xx", "-s", "70000"}));
  ASSERT_EQ(r.status, 0);
  std::istringstream calls(log.read());
  int writes = 0;
  for (std::string call; std::getline(calls, call);) {
    if (call.rfind("+++", 0) == 0)
      continue;
    const bool vector = call.rfind("writev(1, [", 0) == 0;
    ASSERT_TRUE(vector || call.rfind("write(1, \"", 0) == 0) << call;
    // The bytes of the call, each as \xNN; and where its arguments end.
    std::string bytes;
    std::size_t q = 0;
    for (std::size_t b; (b = call.find('"', q)) != std::string::npos;
         q = call.find('"', b + 1) + 1)
      bytes += call.substr(b + 1, call.find('"', b + 1) - b - 1);
    ASSERT_GE(bytes.size(), 4U) << call;
    EXPECT_EQ(bytes.find("\\x0a"), bytes.size() - 4) << call;
    const std::size_t n = bytes.size() / 4;
    EXPECT_EQ(vector, n > block) << n << " bytes";
    const std::string len = vector ? "], 2)" : ", " + std::to_string(n) + ")";
    const auto end = call.find(len, q);
    ASSERT_NE(end, std::string::npos) << call;
    // strace pads the result to a column: ")   = n"
    const auto eq = call.find_first_not_of(' ', end + len.size());
    EXPECT_EQ(call.substr(eq), "= " + std::to_string(n)) << call;
    ++writes;
  }
  // 27 + 2 + 2 + 25 + 27 + 18 lines, and 22 for each long entry
  EXPECT_EQ(writes, 145);
}

} // namespace
