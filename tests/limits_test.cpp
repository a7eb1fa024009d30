// The real rcheck at the edges of what it may use: memory for a long line,
// memory given back after one, and a small stack.
#include "example.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

using namespace harness;

namespace {

// A line that cannot be held in the memory rcheck may use ends the run with
// one line on standard error; what came before it has been answered in
// full, and nothing of it is written.
TEST(Limits, LineTooLongForMemory) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime cannot start under an address-space "
                  "limit";
#endif
  if (emulated())
    GTEST_SKIP() << "under an emulator the address-space limit bounds the "
                    "emulator's memory, not rcheck's";
  const rlim_t limit = 32 << 20;
  const std::string line(2 * limit, '5');
  Launch l;
  l.memory = limit;
  const Result r =
      run("855101/1234\n" + line + "\n200101/000\nend\n", {}, {}, l);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(same(r.err, error_line("line too long", ENOMEM)));
  EXPECT_TRUE(same(r.out, example));
}

// The memory that a long line needed is given back once the line has been
// answered, whatever came before it: the process holds no more than it did
// before the first long line, while it waits for the short lines that
// follow.
TEST(Limits, GivesBackTheMemoryOfLongLines) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#endif
  if (emulated())
    GTEST_SKIP() << "under an emulator the resident memory is the "
                    "emulator's, not rcheck's";
  // KiB that may be kept: 128 KiB, or 2 pages where they are large; less
  // than the shortest long line below would hold.
  const long slack = std::max(128L, static_cast<long>(2 * page_size() / 1024));
  const struct {
    const char *name;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"a line of 300 KB", {300000}},
      {"a line of 1 MiB", {1 << 20}},
      {"a line of 32 MiB", {32 << 20}},
      {"16 MB, then 6 MB", {16000000, 6000000}},
      {"6 MB, then 16 MB, then 100 KB", {6000000, 16000000, 100000}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    Launch l;
    l.limit = milliseconds(20000);
    Piped p(0, l);
    // Short lines and one that fills the buffers, which stay.
    const std::string warm = long_answer(60000) + example;
    p.send(long_entry(60000) + "\n855101/1234\n");
    ASSERT_TRUE(same(p.answer(warm.size()), warm)) << "the first answers";
    const long before = resident(p.pid());
    for (const std::size_t n : t.lines) {
      p.send(long_entry(n) + "\n");
      const std::string want = long_answer(n);
      ASSERT_TRUE(same(p.answer(want.size()), want)) << "the answer to " << n;
    }
    p.send("12\n12\n");
    ASSERT_TRUE(same(p.answer(24), "12\ninvalid1\n12\ninvalid1\n"));
    // rcheck has answered all and waits for more.
    const long after = resident(p.pid());
    EXPECT_GT(before, 0);
    EXPECT_LT(after - before, slack)
        << "KiB kept: " << before << " KiB resident before, " << after
        << " after";
    p.send("end\n");
    EXPECT_EQ(p.wait().status, 0);
  }
}

// rcheck runs where cat runs: nothing large lives on its stack, not even
// for a line long enough to go out by writev.
TEST(Limits, RunsOnASmallStack) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs a larger stack";
#endif
  const std::string line = "855101/1234" + std::string(100000, 'x');
  Launch l;
  l.stack = 4 * page_size(); // 16 KiB with pages of 4 KiB
  const Result r = run("855101/1234\n" + line + "\n12\nend\n", {}, {}, l);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.out, example + line + "\n" + example_trace + "invalid4\n" +
                              "12\ninvalid1\n"));
}

// The static build needs no descriptor beyond its three standard streams.
// A build linked dynamically cannot start with fewer than four: its loader
// cannot open the C++ library, says so, and the status is 127.
TEST(Limits, ThreeDescriptors) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime opens files of its own";
#endif
  if (emulated())
    GTEST_SKIP() << "under an emulator the limit bounds the emulator's "
                    "descriptors too";
  const bool dynamic = slurp(rcheck).find(".interp") != std::string::npos;
  Launch l;
  l.descriptors = 3;
  const Result r = run("855101/1234\nend\n", {}, {}, l);
  if (dynamic) {
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.err.find("error while loading shared libraries"),
              std::string::npos)
        << r.err;
  } else {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same(r.out, example));
    EXPECT_TRUE(same(r.err, ""));
  }
}

} // namespace
