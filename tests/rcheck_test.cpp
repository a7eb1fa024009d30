// The real rcheck binary: its line loop, its streams and their faults.
#include "example.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const bin = RCHECK_BIN;

// A string of all the bytes of a literal, NULs included.
template <std::size_t N> std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// What becomes of one of the child's standard streams.
struct Stream {
  enum Kind { file, path, closed, broken } kind = file;
  const char *arg = ""; // the path, for Kind path
};

struct Result {
  int status = -1; // exit status, or -1 if killed
  int signal = 0;  // the signal that killed it
  off_t left = -1; // where its standard input was left, if a file
  std::string out, err;
};

std::string slurp(const std::string &f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string scratch(const std::string &content) {
  char name[] = "/tmp/rcheck-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0)
    std::abort();
  if (write(fd, content.data(), content.size()) !=
      static_cast<ssize_t>(content.size()))
    std::abort();
  close(fd);
  return name;
}

// Opens what the stream is to be in the child, or -1 to leave it closed.
int open_stream(const Stream &s, const std::string &file, int flags) {
  switch (s.kind) {
  case Stream::file:
    return open(file.c_str(), flags, 0600);
  case Stream::path:
    return open(s.arg, flags);
  case Stream::broken: {
    int p[2];
    if (pipe(p) != 0)
      std::abort();
    close(p[0]); // nobody will ever read it
    return p[1];
  }
  case Stream::closed:
    break;
  }
  return -1;
}

// How rcheck is started, beyond its standard streams.
struct Launch {
  std::vector<const char *> args; // its arguments, after its name
  rlim_t memory = 0;              // bytes of address space, unless 0
  rlim_t stack = 0;               // bytes of stack, unless 0
};

// Starts rcheck with fds[k] as its descriptor k, or with k closed where
// fds[k] is -1.  The caller's other descriptors are not passed on if they
// are close-on-exec.
pid_t start(const std::array<int, 3> &fds, const Launch &l = {}) {
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  signal(SIGPIPE, SIG_DFL);
  for (const auto &[resource, bytes] :
       {std::pair{RLIMIT_AS, l.memory}, std::pair{RLIMIT_STACK, l.stack}}) {
    const rlimit lim{bytes, bytes};
    if (bytes != 0 && setrlimit(resource, &lim) != 0)
      _exit(126);
  }
  std::array<int, 3> moved{};
  for (std::size_t k = 0; k < 3; ++k) // out of the way of 0 to 2 first
    moved[k] = fds[k] < 0 ? -1 : fcntl(fds[k], F_DUPFD_CLOEXEC, 10);
  for (int k = 0; k < 3; ++k)
    if (moved[static_cast<std::size_t>(k)] < 0)
      close(k);
    else
      dup2(moved[static_cast<std::size_t>(k)], k);
  std::vector<char *> argv{const_cast<char *>(bin)};
  for (const char *a : l.args)
    argv.push_back(const_cast<char *>(a));
  argv.push_back(nullptr);
  // Under a stack limit, with no environment: the kernel copies the
  // environment onto the stack before the program starts, and a few KiB of
  // it use up 16 KiB for cat as much as for rcheck.
  char *const none[] = {nullptr};
  execve(bin, argv.data(), l.stack != 0 ? none : environ);
  _exit(127);
}

Result run(const std::string &input, Stream in = {}, Stream out = {},
           const Launch &l = {}) {
  const std::string inf = scratch(input);
  const std::string outf = scratch("");
  const std::string errf = scratch("");
  const int i = open_stream(in, inf, O_RDONLY);
  const int o = open_stream(out, outf, O_WRONLY | O_TRUNC);
  const int e = open(errf.c_str(), O_WRONLY | O_TRUNC);
  const pid_t pid = start({i, o, e}, l);
  int ws = 0;
  waitpid(pid, &ws, 0);
  Result r;
  if (in.kind == Stream::file)
    r.left = lseek(i, 0, SEEK_CUR);
  for (const int fd : {i, o, e})
    if (fd >= 0)
      close(fd);
  if (WIFEXITED(ws))
    r.status = WEXITSTATUS(ws);
  else if (WIFSIGNALED(ws))
    r.signal = WTERMSIG(ws);
  r.out = slurp(outf);
  r.err = slurp(errf);
  for (const auto &f : {inf, outf, errf})
    unlink(f.c_str());
  return r;
}

TEST(Rcheck, WholeOutputOfOneEntry) {
  const Result r = run("855101/1234\nend\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, example);
  EXPECT_EQ(r.err, "");
}

TEST(Rcheck, LineLoop) {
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
  };
  for (const auto &t : cases) {
    const Result r = run(t.in);
    EXPECT_EQ(r.status, 0) << t.name;
    EXPECT_EQ(r.out, t.out) << t.name;
    EXPECT_EQ(r.err, "") << t.name;
  }
}

// Lines of a CRLF file keep their carriage return: it is echoed, traced
// as a non-digit and counted in the length.
TEST(Rcheck, CarriageReturnsStayInTheLine) {
  const Result r = run("200101/000\r\n540101/000\r\n855101/1234\r\n");
  const std::string trace_200101000 =
      "0 2 2\n2 2 2\n20 0 0\n20 0 0\n200 0 0\n200 0 0\n2000 1 1\n2001 1 1\n"
      "20010 0 0\n20010 0 0\n200100 1 1\n200101 1 1\n2001010 0 0\n"
      "2001010 0 0\n20010100 0 0\n20010100 0 0\n200101000 0 0\n"
      "200101000 0 0\n";
  EXPECT_EQ(r.out,
            "200101/000\r\n" + trace_200101000 +
                "2001010000 10 \r\n2001010010 10 \r\n"
                "2001010010\n20\n1\n1\n0\ninvalid6\n"
                "540101/000\r\n"
                "0 5 5\n5 5 5\n50 4 4\n54 4 4\n540 0 0\n540 0 0\n5400 1 1\n"
                "5401 1 1\n54010 0 0\n54010 0 0\n540100 1 1\n540101 1 1\n"
                "5401010 0 0\n5401010 0 0\n54010100 0 0\n54010100 0 0\n"
                "540101000 0 0\n540101000 0 0\n"
                "5401010000 10 \r\n5401010010 10 \r\n"
                "5401010010\n54\n1\n1\n0\ninvalid13\n"
                "855101/1234\r\n"
                "0 8 8\n8 8 8\n80 5 5\n85 5 5\n850 5 5\n855 5 5\n"
                "8550 1 1\n8551 1 1\n85510 0 0\n85510 0 0\n855100 1 1\n"
                "855101 1 1\n8551010 1 1\n8551011 1 1\n85510110 2 2\n"
                "85510112 2 2\n855101120 3 3\n855101123 3 3\n"
                "8551011230 4 4\n8551011234 4 4\ninvalid4\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Rcheck, RawBytesAreEchoedUnchanged) {
  const Result r = run(bytes("\0\n\xff\xfe\t\x80\nend\n"));
  EXPECT_EQ(r.out, bytes("\0\ninvalid1\n\xff\xfe\t\x80\ninvalid1\n"));
}

TEST(Rcheck, ReadErrorIsNotEndOfInput) {
  const struct {
    Stream in;
    std::string err;
  } cases[] = {
      {{Stream::closed, ""}, "rcheck: read error: Bad file descriptor\n"},
      {{Stream::path, "/"}, "rcheck: read error: Is a directory\n"},
  };
  for (const auto &t : cases) {
    const Result r = run("", t.in);
    EXPECT_EQ(r.status, 1) << t.err;
    EXPECT_EQ(r.err, t.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Rcheck, WriteErrorEndsTheRun) {
  const struct {
    Stream out;
    std::string err;
  } cases[] = {
      {{Stream::path, "/dev/full"},
       "rcheck: write error: No space left on device\n"},
      {{Stream::closed, ""}, "rcheck: write error: Bad file descriptor\n"},
  };
  for (const auto &t : cases) {
    const Result r = run("855101/1234\n200101/000\nend\n", {}, t.out);
    EXPECT_EQ(r.status, 1) << t.err;
    EXPECT_EQ(r.err, t.err); // once, though many lines were to follow
  }
  // Nothing to write, nothing to fail.
  const Result r = run("end\n", {}, {Stream::closed, ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Rcheck, ClosedPipeEndsTheRunSilently) {
  std::string in;
  for (int k = 0; k < 1000; ++k)
    in += "855101/1234\n";
  const Result r = run(in, {}, {Stream::broken, ""});
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}

// A line that cannot be held in the memory rcheck may use ends the run with
// one line on standard error; what came before it has been answered in
// full, and nothing of it is written.
TEST(Rcheck, LineTooLongForMemory) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime cannot start under an address-space "
                  "limit";
#endif
  const rlim_t limit = 32 << 20;
  const std::string line(2 * limit, '5');
  Launch l;
  l.memory = limit;
  const Result r =
      run("855101/1234\n" + line + "\n200101/000\nend\n", {}, {}, l);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "rcheck: line too long: Cannot allocate memory\n");
  EXPECT_EQ(r.out, example);
}

// Whether strace is installed and may trace here.
bool traceable() {
  return system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// rcheck takes no argument but "--": anything else is refused before a
// byte is read or written.
TEST(Rcheck, RefusesArguments) {
  const std::vector<std::vector<const char *>> refused = {
      {"numbers.txt"},       {"--help"}, {"-"}, {"--", "--"},
      {"--", "numbers.txt"}, {""},
  };
  for (const auto &args : refused) {
    Launch l;
    l.args = args;
    const Result r = run("855101/1234\nend\n", {}, {}, l);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err, "usage: rcheck < file\n") << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.left, 0) << args[0];
  }
  Launch l;
  l.args = {"--"};
  const Result r = run("855101/1234\nend\n", {}, {}, l);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, example);
  EXPECT_EQ(r.err, "");
}

// Output into the file being read would be read back as input, or
// overwrite what is still to be read: refused while anything is left to
// read, and the file is left as it was.
TEST(Rcheck, RefusesToWriteTheFileItReads) {
  const std::string content = "855101/1234\nend\n";
  const struct {
    const char *name;
    int out_flags;
    bool at_end; // the input already read to its end
    int status;
    std::string err;
  } cases[] = {
      {"rcheck < f >> f", O_WRONLY | O_APPEND, false, 1,
       "rcheck: input file is output file\n"},
      {"rcheck < f 1<> f", O_RDWR, false, 1,
       "rcheck: input file is output file\n"},
      {"nothing left to read", O_WRONLY | O_APPEND, true, 0, ""},
  };
  for (const auto &t : cases) {
    const std::string f = scratch(content);
    const std::string errf = scratch("");
    const int in = open(f.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(f.c_str(), t.out_flags | O_CLOEXEC);
    const int err = open(errf.c_str(), O_WRONLY | O_CLOEXEC);
    if (t.at_end)
      lseek(in, 0, SEEK_END);
    int ws = 0;
    waitpid(start({in, out, err}), &ws, 0);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == t.status) << t.name;
    EXPECT_EQ(slurp(errf), t.err) << t.name;
    EXPECT_EQ(slurp(f), content) << t.name;
    for (const int fd : {in, out, err})
      close(fd);
    unlink(f.c_str());
    unlink(errf.c_str());
  }
}

// Failures that only the system reports, injected with strace: a close of
// standard output that fails (as on NFS, or over quota), and a write that
// takes nothing, which would otherwise be retried for ever.
TEST(Rcheck, FailuresAtCloseAndWritesThatTakeNothing) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const std::string in = scratch("855101/1234\nend\n");
  const std::string log = scratch("");
  const std::string strace =
      "ASAN_OPTIONS=detect_leaks=0 strace -o " + log + " -e trace=close,write";
  const std::string streams =
      " " + std::string(bin) + " <" + in + " >/dev/null";
  // A dynamically linked binary has its loader's closes before ours: the
  // one to fail is the close of descriptor 1.
  ASSERT_EQ(system((strace + streams + " 2>/dev/null").c_str()), 0);
  std::istringstream calls(slurp(log));
  int closes = 0;
  for (std::string call; std::getline(calls, call);) {
    if (call.rfind("close(", 0) == 0)
      ++closes;
    if (call.rfind("close(1)", 0) == 0)
      break;
  }
  const struct {
    std::string inject;
    std::string err;
  } cases[] = {
      {"close:error=EDQUOT:when=" + std::to_string(closes),
       "rcheck: write error: Disk quota exceeded\n"},
      // Only the first, so that the message itself still goes out.
      {"write,writev:retval=0:when=1",
       "rcheck: write error: No space left on device\n"},
  };
  for (const auto &t : cases) {
    const std::string err = scratch("");
    std::string cmd = strace;
    cmd.append(" -e inject=").append(t.inject).append(streams);
    cmd.append(" 2>").append(err);
    const int ws = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << t.inject;
    EXPECT_EQ(slurp(err), t.err) << t.inject;
    unlink(err.c_str());
  }
  unlink(in.c_str());
  unlink(log.c_str());
}

// rcheck runs where cat runs: nothing large lives on its stack, not even
// for a line long enough to go out by writev.
TEST(Rcheck, RunsOnASmallStack) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs a larger stack";
#endif
  const std::string line = "855101/1234" + std::string(100000, 'x');
  Launch l;
  l.stack = 16 << 10;
  const Result r = run("855101/1234\n" + line + "\n12\nend\n", {}, {}, l);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, example + line + "\n" + example_trace + "invalid4\n" +
                       "12\ninvalid1\n");
}

// On a file, what follows "end" is left unread for whoever reads on.
TEST(Rcheck, LeavesTheRestOfAFileAfterEnd) {
  const std::string f = scratch("12\nend\nrest\n");
  const int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int ws = 0;
  waitpid(start({fd, null, null}), &ws, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
  close(fd);
  close(null);
  unlink(f.c_str());
}

// Reads from fd until want bytes have arrived, or 10 s pass without a byte.
std::string receive(int fd, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1)
      break;
    char b[4096];
    const ssize_t n = read(fd, b, sizeof b);
    if (n <= 0)
      break;
    got.append(b, static_cast<std::size_t>(n));
  }
  return got;
}

// rcheck run on pipes: the test writes its input and reads its output.
struct Piped {
  pid_t pid;
  int in;          // rcheck's standard input
  int out;         // rcheck's standard output
  std::string err; // the file its standard error goes to

  // Flags (O_NONBLOCK, say) are set on rcheck's ends of the pipes.
  explicit Piped(int flags = 0) : err(scratch("")) {
    int to[2];
    int from[2];
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0)
      std::abort();
    // A write to a pipe that rcheck has left must fail the test, not kill it.
    signal(SIGPIPE, SIG_IGN);
    if (flags != 0 && (fcntl(to[0], F_SETFL, flags) != 0 ||
                       fcntl(from[1], F_SETFL, flags) != 0))
      std::abort();
    const int e = open(err.c_str(), O_WRONLY | O_CLOEXEC);
    pid = start({to[0], from[1], e});
    close(e);
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
  }

  void send(const std::string &s) const {
    ASSERT_EQ(write(in, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }

  std::string answer(std::size_t want) const { return receive(out, want); }

  // Closes the pipes and returns the exit status, or -1 if killed.
  int wait() const {
    close(in);
    close(out);
    int ws = 0;
    waitpid(pid, &ws, 0);
    unlink(err.c_str());
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
};

// Another program drives rcheck one line at a time: it must have the whole
// answer to a line before it sends the next.
TEST(Rcheck, AnswersEachLineBeforeTheNextArrives) {
  const Piped p;
  const std::string lines[] = {"855101/1234\n", "12\n", "200101/000\n"};
  const std::string answers[] = {example, "12\ninvalid1\n",
                                 "200101/000\n0 2 2\n2 2 2\n20 0 0\n20 0 0\n"
                                 "200 0 0\n200 0 0\n2000 1 1\n2001 1 1\n"
                                 "20010 0 0\n20010 0 0\n200100 1 1\n"
                                 "200101 1 1\n2001010 0 0\n2001010 0 0\n"
                                 "20010100 0 0\n20010100 0 0\n"
                                 "200101000 0 0\n200101000 0 0\n"
                                 "200101000\n20\n1\n1\n0\nboy\n"};
  for (int k = 0; k < 3; ++k) {
    p.send(lines[k]);
    EXPECT_EQ(p.answer(answers[k].size()), answers[k]) << "after " << lines[k];
  }
  p.send("end\n");
  EXPECT_EQ(p.answer(1), ""); // end of output: rcheck has gone
  EXPECT_EQ(slurp(p.err), "");
  EXPECT_EQ(p.wait(), 0);
}

// Streams left non-blocking by whoever handed them over are waited on, not
// taken for failures; and a line far longer than a pipe holds still comes
// out whole, however many pieces the system takes it in.
TEST(Rcheck, WaitsOnNonBlockingStreams) {
  const Piped p(O_NONBLOCK);
  usleep(100000); // rcheck finds no input yet
  const std::string line = "855101/1234" + std::string(1 << 20, 'x');
  p.send(line + "\n");
  const std::string want = line + "\n" + example_trace + "invalid4\n";
  EXPECT_EQ(p.answer(want.size()), want);
  p.send("end\n");
  EXPECT_EQ(p.answer(1), "");
  EXPECT_EQ(slurp(p.err), "");
  EXPECT_EQ(p.wait(), 0);
}

// Lines written into a full non-blocking pipe: short ones are refused
// whole (would block) and waited on, and lines over the pipe's atomic size
// but under 64 KiB go out in pieces as the reader makes room.  Each must
// be finished exactly, with nothing lost or doubled.
TEST(Rcheck, FinishesLinesInAFullNonBlockingPipe) {
  std::string in; // under 64 KiB, so that sending it all never blocks
  std::string want;
  for (int k = 0; k < 160; ++k) {
    in += "855101/1234\n";
    want += example;
    if (k % 80 == 0)
      for (const std::size_t n : {std::size_t{5000}, std::size_t{20000}}) {
        const std::string line = "855101/1234" + std::string(n, 'x');
        in.append(line).append("\n");
        want.append(line).append("\n").append(example_trace);
        want += "invalid4\n";
      }
  }
  const Piped p(O_NONBLOCK);
  ASSERT_GE(fcntl(p.out, F_SETPIPE_SZ, 4096), 4096);
  p.send(in + "end\n");
  usleep(200000); // rcheck fills the pipe and waits
  const std::string got = p.answer(want.size() + 1);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the output differs";
  EXPECT_EQ(slurp(p.err), "");
  EXPECT_EQ(p.wait(), 0);
}

// Resident memory of a running process, in KiB.
long resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; status >> key;) {
    long kib = 0;
    if (key == "VmRSS:" && status >> kib)
      return kib;
  }
  return -1;
}

// The memory that a long line needed is given back once the line has been
// answered: the short lines that follow do not keep it.
TEST(Rcheck, GivesBackTheMemoryOfALongLine) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#endif
  const Piped p;
  const std::string line = "855101/1234" + std::string(32 << 20, 'x');
  p.send(line + "\n");
  const std::string want = line + "\n" + example_trace + "invalid4\n";
  EXPECT_TRUE(p.answer(want.size()) == want) << "the long line's answer";
  p.send("12\n12\n");
  EXPECT_EQ(p.answer(24), "12\ninvalid1\n12\ninvalid1\n");
  // rcheck has answered all and waits for more.
  const long kib = resident(p.pid);
  EXPECT_GT(kib, 0);
  EXPECT_LT(kib, 8 << 10) << "KiB resident after a 32 MiB line";
  p.send("end\n");
  EXPECT_EQ(p.wait(), 0);
}

// At a terminal, ^D after "12" hands over the line without a newline, and
// the ^D after it ends the input: rcheck answers "12" and ends, and does
// not wait for a third.
TEST(Rcheck, EndOfInputAtATerminal) {
  const int pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(pty, 0);
  ASSERT_EQ(grantpt(pty), 0);
  ASSERT_EQ(unlockpt(pty), 0);
  const int tty = open(ptsname(pty), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(tty, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(tty, &t), 0);
  // Only rcheck's output comes back, with its newlines as written.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(tty, TCSANOW, &t), 0);
  const std::string err = scratch("");
  const int e = open(err.c_str(), O_WRONLY | O_CLOEXEC);
  const pid_t pid = start({tty, tty, e});
  close(tty);
  close(e);
  const char eof = static_cast<char>(t.c_cc[VEOF]);
  const std::string keys = std::string("12") + eof + eof;
  EXPECT_EQ(write(pty, keys.data(), keys.size()),
            static_cast<ssize_t>(keys.size()));
  EXPECT_EQ(receive(pty, 12), "12\ninvalid1\n");
  int ws = 0;
  bool ended = false;
  for (int k = 0; k < 500 && !ended; ++k) {
    ended = waitpid(pid, &ws, WNOHANG) == pid;
    if (!ended)
      usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
  }
  EXPECT_TRUE(ended) << "still reading after the second end of input";
  EXPECT_TRUE(ended && WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  EXPECT_EQ(slurp(err), "");
  close(pty);
  unlink(err.c_str());
}

// Every output line is handed to the system whole, in a write of its own.
TEST(Rcheck, OneWritePerLine) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const std::string in = scratch(bytes("855101/1234\n12\n\n20010\0/000\n"
                                       "200101/000\r\n855101/12/4\nend\n"));
  const std::string log = scratch("");
  const std::string cmd =
      // A leak check cannot run under ptrace; the other tests do it.
      std::string("ASAN_OPTIONS=detect_leaks=0 strace -o ") + log +
      " -e trace=write,writev -e signal=none -xx -s 65536 " + bin + " <" + in +
      " >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  std::istringstream calls(slurp(log));
  int writes = 0;
  for (std::string call; std::getline(calls, call);) {
    if (call.rfind("+++", 0) == 0)
      continue;
    ASSERT_EQ(call.rfind("write(1, \"", 0), 0U) << call;
    const auto q = call.find('"', 10);
    const std::string bytes = call.substr(10, q - 10); // as \xNN each
    ASSERT_GE(bytes.size(), 4U) << call;
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\\x0a") << call;
    EXPECT_EQ(bytes.find("\\x0a"), bytes.size() - 4) << call;
    const std::size_t n = bytes.size() / 4;
    const std::string len = ", " + std::to_string(n) + ")";
    const auto end = call.find(len, q);
    ASSERT_NE(end, std::string::npos) << call;
    // strace pads the result to a column: ")   = n"
    const auto eq = call.find_first_not_of(' ', end + len.size());
    EXPECT_EQ(call.substr(eq), "= " + std::to_string(n)) << call;
    ++writes;
  }
  // 27 + 2 + 2 + 25 + 27 + 18 lines
  EXPECT_EQ(writes, 101);
  unlink(in.c_str());
  unlink(log.c_str());
}

} // namespace
