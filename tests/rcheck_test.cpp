// The real rcheck binary: its line loop, its streams and their faults.
//
// Every run of rcheck here is bounded: it runs in a process group of its
// own with a deadline, a cap on the bytes it may write to a file and on its
// CPU time, and it dies with the test.  A run past its deadline is killed
// as a group and fails the test with the case named, so that a rcheck
// that hangs or writes for ever fails within seconds and leaves nothing.
#include "example.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char *const bin = RCHECK_BIN;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A string of all the bytes of a literal, NULs included.
template <std::size_t N> std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// The line that rcheck writes for an error of the C library's: its words
// come from strerror, which differs between C libraries.
std::string error_line(const char *what, int err) {
  return std::string("rcheck: ") + what + ": " + std::strerror(err) + "\n";
}

// Whether got is want, and if not, where they part: a test's output can
// be megabytes, too long to show whole.
::testing::AssertionResult same(const std::string &got,
                                const std::string &want) {
  if (got == want)
    return ::testing::AssertionSuccess();
  std::size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k])
    ++k;
  const std::size_t from = k < 40 ? 0 : k - 40;
  return ::testing::AssertionFailure()
         << got.size() << " bytes, want " << want.size()
         << "; they part at byte " << k << ": got \"" << got.substr(from, 80)
         << "\", want \"" << want.substr(from, 80) << "\"";
}

std::string slurp(const std::string &f) {
  std::ifstream in(f, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch file under $TMPDIR (or /tmp), removed when it goes.
class Scratch {
public:
  explicit Scratch(const std::string &content = "") {
    const char *dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
            "/rcheck-test-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0 || write(fd, content.data(), content.size()) !=
                      static_cast<ssize_t>(content.size()))
      std::abort();
    close(fd);
  }
  ~Scratch() { unlink(path_.c_str()); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  const std::string &path() const { return path_; }
  const char *c_str() const { return path_.c_str(); }
  std::string read() const { return slurp(path_); }

private:
  std::string path_;
};

// Bounds on one run.
constexpr milliseconds deadline{5000};
constexpr rlim_t file_cap = 16 << 20; // bytes it may write to a file
constexpr rlim_t cpu_cap = 30;        // seconds, should all else fail

// How a program is started, beyond its standard streams.
struct Launch {
  std::vector<std::string> args; // its arguments, after its name
  rlim_t memory = 0;             // bytes of address space, unless 0
  rlim_t stack = 0;              // bytes of stack, unless 0
  // Runs rcheck under this command (strace and its options, say).
  std::vector<std::string> under;
  std::vector<std::string> env; // NAME=value, added to the environment
  milliseconds limit = deadline;
  rlim_t files = file_cap;
};

// How a child ended.
struct Ending {
  int status = -1; // exit status, or -1 if killed
  int signal = 0;  // the signal that killed it
};

// A started child: the leader of a process group of its own, which is
// killed as a whole when the child has ended, is past its deadline, or is
// abandoned by a failing test.
class Child {
public:
  Child(pid_t pid, milliseconds limit)
      : pid_(pid), due_(Clock::now() + limit), limit_(limit) {}
  ~Child() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reap(pid_);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the child to end, until its deadline at most.
  Ending wait() {
    Ending e;
    int ws = 0;
    auto nap = std::chrono::microseconds(50);
    pid_t got = 0;
    while ((got = waitpid(pid_, &ws, WNOHANG)) == 0 && Clock::now() < due_) {
      std::this_thread::sleep_for(nap);
      nap = std::min(nap * 2, std::chrono::microseconds(10000));
    }
    if (got == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &ws, 0);
      ADD_FAILURE() << "still running after " << limit_.count()
                    << " ms: killed";
    }
    reap(pid_); // whatever it left behind
    pid_ = -1;
    if (WIFEXITED(ws))
      e.status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws))
      e.signal = WTERMSIG(ws);
    if (e.signal == SIGXFSZ)
      ADD_FAILURE() << "wrote more than its cap to a file: killed";
    if (e.signal == SIGXCPU)
      ADD_FAILURE() << "used up its CPU time: killed";
    return e;
  }

  Clock::time_point deadline() const { return due_; }

private:
  // Kills what is left of the process group and reaps it: orphans come to
  // the test, which is their subreaper.
  static void reap(pid_t group) {
    if (kill(-group, SIGKILL) != 0)
      return;
    while (waitpid(-group, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

  pid_t pid_;
  Clock::time_point due_;
  milliseconds limit_;
};

// Starts rcheck (under l.under, if given) with fds[k] as its descriptor k,
// or with k closed where fds[k] is -1.  The caller's other descriptors are
// not passed on if they are close-on-exec.
std::unique_ptr<Child> start(const std::array<int, 3> &fds,
                             const Launch &l = {}) {
  static const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)subreaper;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0)
    std::abort();
  if (pid != 0) {
    setpgid(pid, pid); // as the child does, whichever comes first
    return std::make_unique<Child>(pid, l.limit);
  }
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
    _exit(126);
  signal(SIGPIPE, SIG_DFL);
  for (const auto &[resource, amount] :
       {std::pair{RLIMIT_AS, l.memory}, std::pair{RLIMIT_STACK, l.stack},
        std::pair{RLIMIT_FSIZE, l.files}, std::pair{RLIMIT_CPU, cpu_cap}}) {
    const rlimit lim{amount, amount};
    if (amount != 0 && setrlimit(resource, &lim) != 0)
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
  std::vector<char *> argv;
  for (const auto &a : l.under)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(const_cast<char *>(bin));
  for (const auto &a : l.args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto &v : l.env)
    putenv(const_cast<char *>(v.c_str()));
  // Under a stack limit, with no environment: the kernel copies the
  // environment onto the stack before the program starts, and a few KiB of
  // it use up 16 KiB for cat as much as for rcheck.
  char *const none[] = {nullptr};
  if (l.stack != 0)
    execve(argv[0], argv.data(), none);
  else
    execvp(argv[0], argv.data());
  _exit(127);
}

// What becomes of one of the child's standard streams.
struct Stream {
  enum Kind { file, path, closed, broken } kind = file;
  const char *arg = ""; // the path, for Kind path
};

struct Result : Ending {
  off_t left = -1; // where its standard input was left, if a file
  std::string out, err;
};

// Opens what the stream is to be in the child, or -1 to leave it closed.
int open_stream(const Stream &s, const std::string &file, int flags) {
  switch (s.kind) {
  case Stream::file:
    return open(file.c_str(), flags | O_CLOEXEC, 0600);
  case Stream::path:
    return open(s.arg, flags | O_CLOEXEC);
  case Stream::broken: {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      std::abort();
    close(p[0]); // nobody will ever read it
    return p[1];
  }
  case Stream::closed:
    break;
  }
  return -1;
}

// Runs rcheck on input, its output and errors to scratch files.
Result run(const std::string &input, Stream in = {}, Stream out = {},
           const Launch &l = {}) {
  const Scratch inf(input);
  const Scratch outf;
  const Scratch errf;
  const int i = open_stream(in, inf.path(), O_RDONLY);
  const int o = open_stream(out, outf.path(), O_WRONLY | O_TRUNC);
  const int e = open(errf.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  Result r;
  static_cast<Ending &>(r) = start({i, o, e}, l)->wait();
  if (in.kind == Stream::file)
    r.left = lseek(i, 0, SEEK_CUR);
  for (const int fd : {i, o, e})
    if (fd >= 0)
      close(fd);
  r.out = outf.read();
  r.err = errf.read();
  return r;
}

TEST(Rcheck, WholeOutputOfOneEntry) {
  const Result r = run("855101/1234\nend\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.out, example));
  EXPECT_TRUE(same(r.err, ""));
}

// An entry of n bytes that begins 855101/1234, so that it gets the trace
// of its ten digit positions and then invalid4.
std::string long_entry(std::size_t n) {
  return "855101/1234" + std::string(n - 11, 'x');
}

std::string long_answer(std::size_t n) {
  return long_entry(n) + "\n" + example_trace + "invalid4\n";
}

TEST(Rcheck, LineLoop) {
  // Lines around the size of the read and the write buffers (64 KiB).
  constexpr std::size_t block = 64 << 10;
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
      {"a line of 64 KiB - 1", long_entry(block - 1) + "\nend\n",
       long_answer(block - 1)},
      {"a line of 64 KiB", long_entry(block) + "\nend\n", long_answer(block)},
      {"a line of 64 KiB + 1", long_entry(block + 1) + "\n12\n",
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
TEST(Rcheck, CarriageReturnsStayInTheLine) {
  const Result r = run("200101/000\r\n540101/000\r\n855101/1234\r\n");
  const std::string trace_200101000 =
      "0 2 2\n2 2 2\n20 0 0\n20 0 0\n200 0 0\n200 0 0\n2000 1 1\n2001 1 1\n"
      "20010 0 0\n20010 0 0\n200100 1 1\n200101 1 1\n2001010 0 0\n"
      "2001010 0 0\n20010100 0 0\n20010100 0 0\n200101000 0 0\n"
      "200101000 0 0\n";
  EXPECT_TRUE(same(
      r.out, "200101/000\r\n" + trace_200101000 +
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
                 "8551011230 4 4\n8551011234 4 4\ninvalid4\n"));
  EXPECT_EQ(r.status, 0);
}

TEST(Rcheck, RawBytesAreEchoedUnchanged) {
  const Result r = run(bytes("\0\n\xff\xfe\t\x80\nend\n"));
  EXPECT_TRUE(same(r.out, bytes("\0\ninvalid1\n\xff\xfe\t\x80\ninvalid1\n")));
}

TEST(Rcheck, ReadErrorIsNotEndOfInput) {
  const struct {
    Stream in;
    std::string err;
  } cases[] = {
      {{Stream::closed, ""}, error_line("read error", EBADF)},
      {{Stream::path, "/"}, error_line("read error", EISDIR)},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.err);
    const Result r = run("", t.in);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same(r.err, t.err));
    EXPECT_TRUE(same(r.out, ""));
  }
}

TEST(Rcheck, WriteErrorEndsTheRun) {
  const struct {
    Stream out;
    std::string err;
  } cases[] = {
      {{Stream::path, "/dev/full"}, error_line("write error", ENOSPC)},
      {{Stream::closed, ""}, error_line("write error", EBADF)},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.err);
    const Result r = run("855101/1234\n200101/000\nend\n", {}, t.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same(r.err, t.err)); // once, though many lines were to follow
  }
  // Nothing to write, nothing to fail.
  const Result r = run("end\n", {}, {Stream::closed, ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.err, ""));
}

TEST(Rcheck, ClosedPipeEndsTheRunSilently) {
  std::string in;
  for (int k = 0; k < 1000; ++k)
    in += "855101/1234\n";
  const Result r = run(in, {}, {Stream::broken, ""});
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_TRUE(same(r.err, ""));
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
  EXPECT_TRUE(same(r.err, error_line("line too long", ENOMEM)));
  EXPECT_TRUE(same(r.out, example));
}

// rcheck takes no argument but "--": anything else is refused before a
// byte is read or written.
TEST(Rcheck, RefusesArguments) {
  const std::vector<std::vector<std::string>> refused = {
      {"numbers.txt"},       {"--help"}, {"-"}, {"--", "--"},
      {"--", "numbers.txt"}, {""},
  };
  for (const auto &args : refused) {
    SCOPED_TRACE("argument " + args.back());
    Launch l;
    l.args = args;
    const Result r = run("855101/1234\nend\n", {}, {}, l);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(same(r.err, "usage: rcheck < file\n"));
    EXPECT_TRUE(same(r.out, ""));
    EXPECT_EQ(r.left, 0);
  }
  Launch l;
  l.args = {"--"};
  const Result r = run("855101/1234\nend\n", {}, {}, l);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.out, example));
  EXPECT_TRUE(same(r.err, ""));
}

// Standard input and output on one file, for the fault table too.
struct SameFile {
  std::string content = "855101/1234\nend\n";
  Scratch f{content};
  Scratch err;
  int in, out, e;

  explicit SameFile(int out_flags)
      : in(open(f.c_str(), O_RDONLY | O_CLOEXEC)),
        out(open(f.c_str(), out_flags | O_CLOEXEC)),
        e(open(err.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~SameFile() {
    for (const int fd : {in, out, e})
      close(fd);
  }
  SameFile(const SameFile &) = delete;
  SameFile &operator=(const SameFile &) = delete;
};

// Output into the file being read would be read back as input, or
// overwrite what is still to be read: refused while anything is left to
// read, and the file is left as it was.
TEST(Rcheck, RefusesToWriteTheFileItReads) {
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
    SCOPED_TRACE(t.name);
    const SameFile s(t.out_flags);
    if (t.at_end)
      lseek(s.in, 0, SEEK_END);
    const Ending e = start({s.in, s.out, s.e})->wait();
    EXPECT_EQ(e.status, t.status);
    EXPECT_TRUE(same(s.err.read(), t.err));
    EXPECT_TRUE(same(s.f.read(), s.content));
  }
}

// How rcheck is run under strace with its options, its log to log.
Launch under_strace(const std::string &log,
                    std::initializer_list<std::string> options) {
  Launch l;
  l.under = {"strace", "-o", log};
  l.under.insert(l.under.end(), options);
  // A leak check cannot run under ptrace; the other tests do it.
  l.env = {"ASAN_OPTIONS=detect_leaks=0"};
  l.limit = milliseconds(10000);
  return l;
}

// Whether strace is installed and may trace here.
bool traceable() {
  return run("", {}, {}, under_strace("/dev/null", {})).status == 0;
}

// A run under strace, tracing the calls that the faults below are made in.
struct Traced : Result {
  std::string log;
  std::string file; // the file that was both input and output
};

const std::string input = "855101/1234\nend\n";

// Runs rcheck under strace, with the fault to inject unless it is empty,
// on one file as input and output if same_file, else on files of its own.
Traced trace(bool same_file, const std::string &fault) {
  const Scratch log;
  Launch l = under_strace(
      log.path(),
      {"-e", "trace=%fstat,?lseek,?_llseek,close,read,write,writev"});
  if (!fault.empty()) {
    l.under.emplace_back("-e");
    l.under.push_back("inject=" + fault);
  }
  Traced t;
  if (same_file) {
    const SameFile s(O_WRONLY | O_APPEND);
    static_cast<Ending &>(t) = start({s.in, s.out, s.e}, l)->wait();
    t.err = s.err.read();
    t.file = s.f.read();
  } else {
    static_cast<Result &>(t) = run(input, {}, {}, l);
  }
  t.log = log.read();
  return t;
}

// Finds in a strace log the first call of one of names (strace's names,
// which differ between architectures) on descriptor fd.  Returns how many
// calls of its name had been made up to it, that one included, and sets
// name; or 0 if there is none.
int ordinal(const std::string &log, const std::vector<std::string> &names,
            int fd, std::string &name) {
  std::istringstream calls(log);
  std::vector<std::pair<std::string, int>> seen;
  for (std::string call; std::getline(calls, call);) {
    const auto paren = call.find('(');
    if (paren == std::string::npos)
      continue;
    const std::string n = call.substr(0, paren);
    int k = 0;
    for (auto &[s, count] : seen)
      if (s == n)
        k = ++count;
    if (k == 0)
      seen.emplace_back(n, k = 1);
    const std::string first = std::to_string(fd) + ",";
    const std::string only = std::to_string(fd) + ")";
    const std::string arg = call.substr(paren + 1, first.size());
    if (std::find(names.begin(), names.end(), n) != names.end() &&
        (arg == first || arg == only)) {
      name = n;
      return k;
    }
  }
  return 0;
}

// Failures that only the system reports, injected with strace, each into
// the first call of its kind that rcheck makes after its loader's: a close
// of standard output that fails (as on NFS, or over quota); a write that
// takes nothing, which would otherwise be retried for ever; a read
// interrupted by a signal, which is no error; and the same-file check that
// cannot be made, which refuses instead of letting the run go on.
TEST(Rcheck, FaultsThatOnlyTheSystemReports) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const std::vector<std::string> fstat = {"newfstatat", "fstat", "fstat64",
                                          "fstatat64", "statx"};
  const struct {
    const char *name;
    bool same_file; // rcheck < f >> f
    std::vector<std::string> calls;
    int fd;
    std::string fault;
    int status;
    std::string err;
  } cases[] = {
      {"close of standard output over quota",
       false,
       {"close"},
       1,
       "error=EDQUOT",
       1,
       error_line("write error", EDQUOT)},
      {"a write that takes nothing",
       false,
       {"write", "writev"},
       1,
       "retval=0",
       1,
       error_line("write error", ENOSPC)},
      {"an interrupted read", false, {"read"}, 0, "error=EINTR", 0, ""},
      {"fstat of standard input fails", true, fstat, 0, "error=EIO", 1,
       error_line("read error", EIO)},
      {"fstat of standard output fails", true, fstat, 1, "error=EIO", 1,
       error_line("write error", EIO)},
      {"lseek of standard input fails",
       true,
       {"lseek", "_llseek"},
       0,
       "error=EIO",
       1,
       "rcheck: input file is output file\n"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const Traced plain = trace(t.same_file, "");
    std::string name;
    const int n = ordinal(plain.log, t.calls, t.fd, name);
    ASSERT_GT(n, 0) << "no such call in the log:\n" << plain.log;
    const Traced r =
        trace(t.same_file, name + ":" + t.fault + ":when=" + std::to_string(n));
    EXPECT_EQ(r.status, t.status);
    EXPECT_TRUE(same(r.err, t.err));
    if (t.same_file) {
      EXPECT_TRUE(same(r.file, input)) << "the file was changed";
    } else if (t.status == 0) {
      EXPECT_TRUE(same(r.out, example));
    }
  }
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
  EXPECT_TRUE(same(r.out, example + line + "\n" + example_trace + "invalid4\n" +
                              "12\ninvalid1\n"));
}

// On a file, what follows "end" is left unread for whoever reads on.
TEST(Rcheck, LeavesTheRestOfAFileAfterEnd) {
  const Result r = run("12\nend\nrest\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.left, 7);
}

// rcheck run on pipes: the test writes its input and reads its output,
// each within the run's deadline.
class Piped {
public:
  // Flags (O_NONBLOCK, say) are set on rcheck's ends of the pipes.
  explicit Piped(int flags = 0, milliseconds limit = deadline) {
    int to[2];
    int from[2];
    if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0)
      std::abort();
    // A write to a pipe that rcheck has left must fail the test, not kill it.
    signal(SIGPIPE, SIG_IGN);
    if (flags != 0 && (fcntl(to[0], F_SETFL, flags) != 0 ||
                       fcntl(from[1], F_SETFL, flags) != 0))
      std::abort();
    // The test's own ends never block, so that a deadline can be kept.
    if (fcntl(to[1], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(from[0], F_SETFL, O_NONBLOCK) != 0)
      std::abort();
    const int e = open(err_.c_str(), O_WRONLY | O_CLOEXEC);
    Launch l;
    l.limit = limit;
    child_ = start({to[0], from[1], e}, l);
    close(e);
    close(to[0]);
    close(from[1]);
    in_ = to[1];
    out_ = from[0];
  }
  ~Piped() {
    close(in_);
    close(out_);
  }
  Piped(const Piped &) = delete;
  Piped &operator=(const Piped &) = delete;

  pid_t pid() const { return child_->pid(); }
  int out() const { return out_; }
  std::string err() const { return err_.read(); }

  void send(const std::string &s) const {
    std::size_t done = 0;
    while (done < s.size() && ready(in_, POLLOUT)) {
      const ssize_t n = write(in_, s.data() + done, s.size() - done);
      if (n < 0 && errno != EAGAIN)
        break;
      if (n > 0)
        done += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(done, s.size()) << "rcheck did not take its input";
  }

  // Reads until want bytes have arrived, the output ends, or the deadline.
  std::string answer(std::size_t want) const {
    std::string got;
    char b[4096];
    while (got.size() < want && ready(out_, POLLIN)) {
      const ssize_t n = read(out_, b, sizeof b);
      if (n == 0 || (n < 0 && errno != EAGAIN))
        break;
      if (n > 0)
        got.append(b, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Closes the pipes and returns how rcheck ended.
  Ending wait() {
    close(in_);
    close(out_);
    in_ = out_ = -1;
    return child_->wait();
  }

private:
  // Waits until fd is ready for events; false at the deadline.
  bool ready(int fd, short events) const {
    const auto left = std::chrono::duration_cast<milliseconds>(
        child_->deadline() - Clock::now());
    pollfd p{fd, events, 0};
    const bool ok =
        left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) == 1;
    if (!ok)
      ADD_FAILURE() << "no progress within the deadline";
    return ok;
  }

  Scratch err_;
  std::unique_ptr<Child> child_;
  int in_ = -1;  // rcheck's standard input
  int out_ = -1; // rcheck's standard output
};

// Another program drives rcheck one line at a time: it must have the whole
// answer to a line before it sends the next, an empty line sent alone
// included.
TEST(Rcheck, AnswersEachLineBeforeTheNextArrives) {
  Piped p;
  const std::string lines[] = {"855101/1234\n", "\n", "12\n", "200101/000\n"};
  const std::string answers[] = {example, "\ninvalid1\n", "12\ninvalid1\n",
                                 "200101/000\n0 2 2\n2 2 2\n20 0 0\n20 0 0\n"
                                 "200 0 0\n200 0 0\n2000 1 1\n2001 1 1\n"
                                 "20010 0 0\n20010 0 0\n200100 1 1\n"
                                 "200101 1 1\n2001010 0 0\n2001010 0 0\n"
                                 "20010100 0 0\n20010100 0 0\n"
                                 "200101000 0 0\n200101000 0 0\n"
                                 "200101000\n20\n1\n1\n0\nboy\n"};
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
TEST(Rcheck, WaitsOnNonBlockingStreams) {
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
// answered, whatever came before it: the process holds no more than it did
// before the first long line, while it waits for the short lines that
// follow.
TEST(Rcheck, GivesBackTheMemoryOfLongLines) {
#ifdef RCHECK_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#endif
  const struct {
    const char *name;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"a line of 1 MiB", {1 << 20}},
      {"a line of 32 MiB", {32 << 20}},
      {"16 MB, then 6 MB", {16000000, 6000000}},
      {"6 MB, then 16 MB, then 100 KB", {6000000, 16000000, 100000}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    Piped p(0, milliseconds(20000));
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
    EXPECT_LT(after - before, 512)
        << "KiB kept: " << before << " KiB resident before, " << after
        << " after";
    p.send("end\n");
    EXPECT_EQ(p.wait().status, 0);
  }
}

// At a terminal, ^D after "12" hands over the line without a newline, and
// the ^D after it ends the input: rcheck answers "12" and ends, and does
// not wait for a third.
TEST(Rcheck, EndOfInputAtATerminal) {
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

// Every output line is handed to the system whole, in a write of its own.
TEST(Rcheck, OneWritePerLine) {
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const Scratch log;
  const Result r =
      run(bytes("855101/1234\n12\n\n20010\0/000\n"
                "200101/000\r\n855101/12/4\nend\n"),
          {}, {Stream::path, "/dev/null"},
          under_strace(log.path(), {"-e", "trace=write,writev", "-e",
                                    "signal=none", "-xx", "-s", "65536"}));
  ASSERT_EQ(r.status, 0);
  std::istringstream calls(log.read());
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
}

} // namespace
