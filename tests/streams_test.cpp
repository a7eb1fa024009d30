// The real rcheck in a dialogue with another program: on pipes, blocking
// or not, at a terminal, and on a file that it leaves for the next reader.
#include "example.h"
#include "harness.h"
#include "io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace harness;

namespace {

// Another program drives rcheck one line at a time: it must have the whole
// answer to a line before it sends the next, an empty line sent alone
// included.
TEST(Streams, AnswersEachLineBeforeTheNextArrives) {
  Piped p;
  const std::string lines[] = {"855101/1234\n", "\n", "12\n", "200101/000\n"};
  const std::string answers[] = {example, "\ninvalid1\n", "12\ninvalid1\n",
                                 boy_answer};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("after " + lines[k]);
    p.send(lines[k]);
    EXPECT_TRUE(same(p.answer(answers[k].size()), answers[k]));
  }
  p.send("end\n");
  EXPECT_TRUE(same(p.answer(1), "")); // end of output: rcheck has gone
  EXPECT_TRUE(same(p.err(), ""));
  EXPECT_EQ(p.wait().status, 0);
}

// Streams left non-blocking by whoever handed them over are waited on, not
// taken for failures; and a line far longer than a pipe holds still comes
// out whole, however many pieces the system takes it in.
TEST(Streams, WaitsOnNonBlockingStreams) {
  Piped p(O_NONBLOCK);
  usleep(100000); // rcheck finds no input yet
  const std::size_t n = (1 << 20) + 11;
  p.send(long_entry(n) + "\n");
  const std::string want = long_answer(n);
  EXPECT_TRUE(same(p.answer(want.size()), want));
  p.send("end\n");
  EXPECT_TRUE(same(p.answer(1), ""));
  EXPECT_TRUE(same(p.err(), ""));
  EXPECT_EQ(p.wait().status, 0);
}

// A wait on a non-blocking stream sleeps until the stream is ready: rcheck
// on an empty non-blocking pipe uses next to no CPU, where a wait that
// returned at once would spin on a core.  The bound is far above what a
// real wait uses (nothing but its start) and far below what a spin uses
// even on a busy machine.
TEST(Streams, WaitsWithoutSpinning) {
  for (const int flags : {0, O_NONBLOCK}) {
    SCOPED_TRACE(flags == 0 ? "a blocking pipe" : "a non-blocking pipe");
    Piped p(flags);
    p.send("12\n");
    ASSERT_TRUE(same(p.answer(12), "12\ninvalid1\n")); // it has started
    const long before = cpu_time(p.pid());
    usleep(1500000);
    const long used = cpu_time(p.pid()) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, 300) << "ms of CPU used in a wait of 1500 ms";
    p.send("end\n");
    EXPECT_EQ(p.wait().status, 0);
  }
}

// Lines written into a full non-blocking pipe: short ones are refused
// whole (would block) and waited on, and lines over the pipe's atomic size
// but under 64 KiB go out in pieces as the reader makes room.  Each must
// be finished exactly, with nothing lost or doubled.
TEST(Streams, FinishesLinesInAFullNonBlockingPipe) {
  std::string in; // under 64 KiB, so that sending it all never blocks
  std::string want;
  for (int k = 0; k < 160; ++k) {
    in += "855101/1234\n";
    want += example;
    if (k % 80 == 0)
      for (const std::size_t n : {std::size_t{5011}, std::size_t{20011}}) {
        in.append(long_entry(n)).append("\n");
        want += long_answer(n);
      }
  }
  Piped p(O_NONBLOCK);
  ASSERT_GE(fcntl(p.out(), F_SETPIPE_SZ, 4096), 4096);
  p.send(in + "end\n");
  usleep(200000); // rcheck fills the pipe and waits
  const std::string got = p.answer(want.size() + 1);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(same(got, want));
  EXPECT_TRUE(same(p.err(), ""));
  EXPECT_EQ(p.wait().status, 0);
}

// A wait on a non-blocking stream that fails.  Interrupted by a signal
// (EINTR), it is made again and the run goes on.  One that cannot be made
// at all (poll fails, as it does with EINVAL under ulimit -n 0) ends the
// run as the read or write it waited for, instead of retrying that call at
// once, for ever.  The fault is injected into rcheck's first wait, on an
// empty pipe as its input or a full one as its output; the test feeds or
// drains the pipe only once the wait has failed.
TEST(Streams, AFailedWait) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  // Input sent to a rcheck that has gone must fail the test, not kill it.
  signal(SIGPIPE, SIG_IGN);
  std::string lines; // for a full pipe
  std::string answers;
  for (int k = 0; k < 200; ++k) {
    lines += "855101/1234\n";
    answers += example;
  }
  const struct {
    const char *name;
    const char *fault;
    std::string out, err;
    int status;
    bool input; // else the output
  } cases[] = {
      {"an interrupted wait for input", "EINTR", example, "", 0, true},
      {"an interrupted wait for output", "EINTR", answers, "", 0, false},
      {"a wait for input that cannot be made", "EINVAL", "",
       error_line("read error", EINVAL), 1, true},
      {"a wait for output that cannot be made", "EINVAL", "",
       error_line("write error", EINVAL), 1, false},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    const int ours = t.input ? p[1] : p[0];
    const int theirs = t.input ? p[0] : p[1];
    ASSERT_EQ(fcntl(theirs, F_SETFL, O_NONBLOCK), 0);
    if (!t.input) {
      ASSERT_GE(fcntl(theirs, F_SETPIPE_SZ, 4096), 4096);
    }
    const Scratch file(t.input ? "" : lines);
    const Scratch err;
    const Scratch log;
    const int other =
        open(file.c_str(), (t.input ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    const int e = open(err.c_str(), O_WRONLY | O_CLOEXEC);
    const Launch l = under_strace(
        log.path(),
        {"-e", "trace=?poll,?ppoll,?ppoll_time64", "-e", "signal=none", "-e",
         std::string("inject=?poll,?ppoll,?ppoll_time64:error=") + t.fault +
             ":when=1"});
    const std::array<int, 3> fds = t.input
                                       ? std::array<int, 3>{theirs, other, e}
                                       : std::array<int, 3>{other, theirs, e};
    const auto child = start(fds, l);
    for (const int fd : {theirs, other, e})
      close(fd);
    // strace writes each call's line as the call returns.
    while (log.read().find("(INJECTED)") == std::string::npos &&
           Clock::now() < child->deadline())
      usleep(10000);
    std::string got;
    if (t.status == 0 && t.input) {
      EXPECT_EQ(write(ours, "855101/1234\nend\n", 16), 16);
    } else if (t.status == 0) {
      char b[4096];
      for (pollfd w{ours, POLLIN, 0};
           poll(&w, 1, 100) >= 0 && Clock::now() < child->deadline();) {
        if (w.revents == 0)
          continue;
        const ssize_t n = read(ours, b, sizeof b);
        if (n <= 0)
          break;
        got.append(b, static_cast<std::size_t>(n));
      }
    }
    close(ours);
    const Ending end = child->wait();
    EXPECT_NE(log.read().find("(INJECTED)"), std::string::npos)
        << "rcheck never waited";
    EXPECT_EQ(end.status, t.status);
    EXPECT_TRUE(same(err.read(), t.err));
    EXPECT_TRUE(same(t.input ? file.read() : got, t.out));
  }
}

// At a terminal, ^D after "12" hands over the line without a newline, and
// the ^D after it ends the input: rcheck answers "12" and ends, and does
// not wait for a third.
TEST(Streams, EndOfInputAtATerminal) {
  const int pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty < 0)
    GTEST_SKIP() << "no pseudo-terminal can be opened here: "
                 << std::strerror(errno);
  const int tty = grantpt(pty) == 0 && unlockpt(pty) == 0
                      ? open(ptsname(pty), O_RDWR | O_NOCTTY | O_CLOEXEC)
                      : -1;
  if (tty < 0) {
    const int err = errno;
    close(pty);
    GTEST_SKIP() << "no pseudo-terminal can be opened here: "
                 << std::strerror(err);
  }
  termios t{};
  ASSERT_EQ(tcgetattr(tty, &t), 0);
  // Only rcheck's output comes back, with its newlines as written.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(tty, TCSANOW, &t), 0);
  const Scratch err;
  const int e = open(err.c_str(), O_WRONLY | O_CLOEXEC);
  const auto child = start({tty, tty, e});
  close(tty);
  close(e);
  const char eof = static_cast<char>(t.c_cc[VEOF]);
  const std::string keys = std::string("12") + eof + eof;
  EXPECT_EQ(write(pty, keys.data(), keys.size()),
            static_cast<ssize_t>(keys.size()));
  std::string got;
  while (got.size() < 12) {
    pollfd p{pty, POLLIN, 0};
    char b[64];
    const ssize_t n = poll(&p, 1, 5000) == 1 ? read(pty, b, sizeof b) : -1;
    if (n <= 0)
      break;
    got.append(b, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(same(got, "12\ninvalid1\n"));
  // Still reading after the second end of input, it would be killed late.
  EXPECT_EQ(child->wait().status, 0);
  EXPECT_TRUE(same(err.read(), ""));
  close(pty);
}

// On a file, what follows "end" is left unread for whoever reads on: the
// offset is left just after it, in the first block read or in a later one.
TEST(Streams, LeavesTheRestOfAFileAfterEnd) {
  // n bytes of short lines, and rcheck's answer to them: each invalid1.
  const auto lines = [](std::size_t n, std::string &answer) {
    std::string s;
    while (n > 0) {
      const std::size_t k = std::min<std::size_t>(n, 8);
      const std::string line = std::string(k - 1, '7') + "\n";
      s += line;
      answer += line + "invalid1\n";
      n -= k;
    }
    return s;
  };
  constexpr std::size_t block = block_size;
  const std::string rest = std::string(block + 100, 'x') + "\n";
  const struct {
    const char *name;
    std::size_t before; // bytes before the line "end"
    std::string after;  // and after it
  } cases[] = {
      {"in the first block", 3, rest},
      {"one byte after it", 3, "x"},
      {"an empty line after it", 3, "\n"},
      {"nothing after it", 3, ""},
      {"at the start of the second block", block, rest},
      {"across the end of the first block", block - 2, rest},
      {"in the middle of the third block", 2 * block + 30001, rest},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    std::string want;
    const std::string head = lines(t.before, want);
    const Result r = run(head + "end\n" + t.after);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.left, static_cast<off_t>(t.before + 4));
    EXPECT_TRUE(same(r.out, want));
  }
}

// From a pipe, what follows "end" in the same read is consumed, but never
// more than a block: the rest is left for whoever reads next.
TEST(Streams, TakesAtMostABlockPastEndFromAPipe) {
  constexpr std::size_t block = block_size;
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  if (fcntl(p[1], F_SETPIPE_SZ, 4 * block) < static_cast<int>(4 * block)) {
    close(p[0]);
    close(p[1]);
    GTEST_SKIP() << "a pipe cannot hold four blocks here";
  }
  const std::string in = "12\nend\n" + std::string(2 * block, 'x');
  ASSERT_EQ(write(p[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
  close(p[1]);
  const Scratch out;
  const int o = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  const Ending e = start({p[0], o, o})->wait();
  close(o);
  ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
  std::size_t left = 0;
  char b[4096];
  for (ssize_t n; (n = read(p[0], b, sizeof b)) > 0;)
    left += static_cast<std::size_t>(n);
  close(p[0]);
  EXPECT_EQ(e.status, 0);
  EXPECT_TRUE(same(out.read(), "12\ninvalid1\n"));
  EXPECT_GE(left, in.size() - block) << "bytes left in the pipe";
}

} // namespace
