/*
 * Forks a program into a process group of its own under resource limits, waits for it with a
 * deadline, and collects its ending and output. run drives the whole course at once, with scratch
 * files as the default streams, while Piped keeps the child alive and talks to it over pipes until
 * wait is called. Both go through start and end in wait_quietly, which kills and reaps the group
 * and then sets pid_ to -1, so that the destructor has nothing left to do. The remaining helpers
 * read strace logs and /proc, or word failures for the tests.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

const char *const rcheck = RCHECK_BIN;

std::string error_line(const char *what, int err) {
  return std::string("rcheck: ") + what + ": " + std::strerror(err) + "\n";
}

::testing::AssertionResult same(const std::string &got,
                                const std::string &want) {
  if (got == want)
    return ::testing::AssertionSuccess();
  std::size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k])
    ++k;
  // Each excerpt starts up to 40 bytes before the difference: with k = 100 it covers bytes 60 to
  // 139. As from never passes k, and k never passes either size, substr cannot throw, even where
  // one string is a prefix of the other.
  const std::size_t from = k < 40 ? 0 : k - 40;
  return ::testing::AssertionFailure()
         << got.size() << " bytes, want " << want.size()
         << "; they part at byte " << k << ": got \"" << got.substr(from, 80)
         << "\", want \"" << want.substr(from, 80) << "\"";
}

std::size_t page_size() {
  const long n = sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<std::size_t>(n) : 4096;
}

bool emulated() {
  const char *e = std::getenv("RCHECK_TEST_EMULATED");
  return e != nullptr && std::string(e) == "1";
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Kills what is left of a process group and reaps it: orphans come to the
// test, which is their subreaper.
void reap(pid_t group) {
  // Fails once the group has no member left, which is the usual case after a clean exit.
  if (kill(-group, SIGKILL) != 0)
    return;
  while (waitpid(-group, nullptr, 0) > 0 || errno == EINTR) {
  }
}

} // namespace

Scratch::Scratch(const std::string &content) {
  const char *dir = std::getenv("TMPDIR");
  path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
          "/rcheck-test-XXXXXX";
  // mkstemp replaces the X's in path_ itself, so path_ names the real file from here on.
  const int fd = mkstemp(path_.data());
  if (fd < 0 || write(fd, content.data(), content.size()) !=
                    static_cast<ssize_t>(content.size()))
    std::abort();
  close(fd);
}

Scratch::~Scratch() { unlink(path_.c_str()); }

std::string Scratch::read() const { return slurp(path_); }

Child::Child(pid_t pid, milliseconds limit)
    : pid_(pid), due_(Clock::now() + limit), limit_(limit) {}

Child::~Child() {
  // After a wait pid_ is -1, and without this test -pid_ would be 1, a signal to process 1.
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reap(pid_);
  }
}

Ending Child::wait_quietly() {
  Ending e;
  int ws = 0;
  auto nap = std::chrono::microseconds(50);
  pid_t got = 0;
  while ((got = waitpid(pid_, &ws, WNOHANG)) == 0 && Clock::now() < due_) {
    std::this_thread::sleep_for(nap);
    // The naps run 50, 100, 200 microseconds and so on up to 10 ms, so a short run is noticed
    // almost at once and a long one costs little polling.
    nap = std::min(nap * 2, std::chrono::microseconds(10000));
  }
  // got is 0 only if the last poll, made before the clock was checked, still found the child
  // running.
  if (got == 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &ws, 0);
    e.late = true;
  }
  reap(pid_); // whatever it left behind
  pid_ = -1;
  if (WIFEXITED(ws))
    e.status = WEXITSTATUS(ws);
  else if (WIFSIGNALED(ws))
    e.signal = WTERMSIG(ws);
  return e;
}

const char *breach(const Ending &e) {
  return e.late                ? "still running after its deadline"
         : e.signal == SIGXFSZ ? "wrote more than its cap to a file"
         : e.signal == SIGXCPU ? "used up its CPU time"
                               : nullptr;
}

Ending Child::wait() {
  const Ending e = wait_quietly();
  // The failure is not fatal, so the caller still gets the Ending.
  if (const char *b = breach(e))
    ADD_FAILURE() << b << " (" << limit_.count() << " ms): killed";
  return e;
}

std::unique_ptr<Child> start(const std::array<int, 3> &fds, const Launch &l) {
  // Done once per test process, at the first start. Without it orphaned grandchildren would pass
  // to another process and reap could not wait for them.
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
  // The death signal covers only a parent that dies after this call; a changed parent pid shows
  // that it died before.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
    _exit(126);
  // Piped ignores SIGPIPE in the test, and an ignored signal stays ignored across exec.
  signal(SIGPIPE, SIG_DFL);
  for (const auto &[resource, amount] :
       {std::pair{RLIMIT_AS, l.memory}, std::pair{RLIMIT_STACK, l.stack},
        std::pair{RLIMIT_FSIZE, l.files}, std::pair{RLIMIT_CPU, cpu_cap}}) {
    // The soft and the hard limit are equal, so the program cannot raise its own soft limit.
    const rlimit lim{amount, amount};
    if (amount != 0 && setrlimit(resource, &lim) != 0)
      _exit(126);
  }
  // With fds {1, 0, 2}, a direct dup2 onto 0 would destroy the descriptor meant for 1. The copies
  // from 10 up close at exec, while those that dup2 makes on 0 to 2 stay open.
  std::array<int, 3> moved{};
  for (std::size_t k = 0; k < 3; ++k) // out of the way of 0 to 2 first
    moved[k] = fds[k] < 0 ? -1 : fcntl(fds[k], F_DUPFD_CLOEXEC, 10);
  for (int k = 0; k < 3; ++k)
    if (moved[static_cast<std::size_t>(k)] < 0)
      close(k);
    else
      dup2(moved[static_cast<std::size_t>(k)], k);
  // Set last: moving the streams takes descriptors of its own.
  const rlimit nofile{l.descriptors, l.descriptors};
  if (l.descriptors != 0 && setrlimit(RLIMIT_NOFILE, &nofile) != 0)
    _exit(126);
  std::vector<char *> argv;
  for (const auto &a : l.under)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(const_cast<char *>(l.program.c_str()));
  for (const auto &a : l.args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto &v : l.env)
    putenv(const_cast<char *>(v.c_str()));
  // Under a stack limit, with no environment: the kernel copies the
  // environment onto the stack before the program starts, and a few KiB of
  // it use up 16 KiB for cat as much as for rcheck.
  char *const none[] = {nullptr};
  // execve does not search PATH, so under a stack limit argv[0] must be a path, and l.env does not
  // reach the program. execvp does search, which finds strace by its bare name.
  if (l.stack != 0)
    execve(argv[0], argv.data(), none);
  else
    execvp(argv[0], argv.data());
  // _exit leaves the test's buffers and exit handlers, copied by fork, alone.
  _exit(127);
}

namespace {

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

} // namespace

Result run(const std::string &input, Stream in, Stream out, const Launch &l) {
  const Scratch inf(input);
  const Scratch outf;
  const Scratch errf;
  const int i = open_stream(in, inf.path(), O_RDONLY);
  const int o = open_stream(out, outf.path(), O_WRONLY | O_TRUNC);
  const int e = open(errf.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  Result r;
  // Only the Ending part of r is assigned. The temporary Child lasts until wait has returned, so
  // the files are complete when read below.
  static_cast<Ending &>(r) = start({i, o, e}, l)->wait();
  // The child's descriptor shares its offset with i, so this tells how far the child moved it: 6
  // if it read 6 bytes of 8.
  if (in.kind == Stream::file)
    r.left = lseek(i, 0, SEEK_CUR);
  for (const int fd : {i, o, e})
    if (fd >= 0)
      close(fd);
  // Stays empty unless out is of kind file.
  r.out = outf.read();
  r.err = errf.read();
  return r;
}

Launch under_strace(const std::string &log,
                    std::initializer_list<std::string> options) {
  Launch l;
  // The options follow the log's name, and start puts the program and its arguments after them.
  l.under = {"strace", "-o", log};
  l.under.insert(l.under.end(), options);
  // A leak check cannot run under ptrace; the other tests do it.
  l.env = {"ASAN_OPTIONS=detect_leaks=0"};
  l.limit = milliseconds(10000);
  return l;
}

bool traceable() {
  // Run once and remembered. A missing strace makes exec fail with 127, hence false.
  static const bool yes =
      run("", {}, {}, under_strace("/dev/null", {})).status == 0;
  return yes;
}

int ordinal(const std::string &log, const std::vector<std::string> &names,
            int fd, std::string &name) {
  std::istringstream calls(log);
  std::vector<std::pair<std::string, int>> seen;
  for (std::string call; std::getline(calls, call);) {
    const auto paren = call.find('(');
    if (paren == std::string::npos)
      continue;
    const std::string n = call.substr(0, paren);
    // Calls are counted by name whatever their descriptor: for read on 0, a log of read(3,
    // write(1, read(0 gives 2.
    int k = 0;
    for (auto &[s, count] : seen)
      if (s == n)
        k = ++count;
    if (k == 0)
      seen.emplace_back(n, k = 1);
    // The comma or parenthesis keeps descriptor 1 from matching 10; the second form is for calls
    // with a single argument, such as close(1).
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

// Two separate opens give in and out offsets of their own. The members are initialized in the
// order of their declaration, so f exists, with its content, before it is opened.
SameFile::SameFile(int out_flags, std::string c)
    : content(std::move(c)), in(open(f.c_str(), O_RDONLY | O_CLOEXEC)),
      out(open(f.c_str(), out_flags | O_CLOEXEC)),
      e(open(err.c_str(), O_WRONLY | O_CLOEXEC)) {}

SameFile::~SameFile() {
  for (const int fd : {in, out, e})
    close(fd);
}

Piped::Piped(int flags, const Launch &l) {
  int to[2];
  int from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0)
    std::abort();
  // A write to a pipe that rcheck has left must fail the test, not kill it.
  signal(SIGPIPE, SIG_IGN);
  // These flags belong to the open pipe end, not to the descriptor, so they carry over to the
  // child's copies.
  if (flags != 0 && (fcntl(to[0], F_SETFL, flags) != 0 ||
                     fcntl(from[1], F_SETFL, flags) != 0))
    std::abort();
  // The test's own ends never block, so that a deadline can be kept.
  if (fcntl(to[1], F_SETFL, O_NONBLOCK) != 0 ||
      fcntl(from[0], F_SETFL, O_NONBLOCK) != 0)
    std::abort();
  const int e = open(err_.c_str(), O_WRONLY | O_CLOEXEC);
  child_ = start({to[0], from[1], e}, l);
  close(e);
  // While the test held from[1], answer would never see the end of the output; while it held
  // to[0], a write to a child that has gone would not fail.
  close(to[0]);
  close(from[1]);
  in_ = to[1];
  out_ = from[0];
}

Piped::~Piped() {
  // After wait both are -1 and close merely fails. child_ is destroyed after this body and kills a
  // program still running.
  close(in_);
  close(out_);
}

void Piped::send(const std::string &s) const {
  std::size_t done = 0;
  // Nothing reads out_ meanwhile, so input whose answers overfill the output pipe stalls until the
  // deadline; read answers between sends.
  while (done < s.size() && ready(in_, POLLOUT)) {
    const ssize_t n = write(in_, s.data() + done, s.size() - done);
    if (n < 0 && errno != EAGAIN)
      break;
    if (n > 0)
      done += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(done, s.size()) << "rcheck did not take its input";
}

std::string Piped::answer(std::size_t want) const {
  std::string got;
  char b[4096];
  while (got.size() < want && ready(out_, POLLIN)) {
    // May take more than want, so surplus output that has already arrived shows up in the caller's
    // comparison.
    const ssize_t n = read(out_, b, sizeof b);
    if (n == 0 || (n < 0 && errno != EAGAIN))
      break;
    if (n > 0)
      got.append(b, static_cast<std::size_t>(n));
  }
  return got;
}

Ending Piped::wait() {
  // Closing in_ gives the program its end of input. Output not yet read is lost, so call answer
  // first.
  close(in_);
  close(out_);
  in_ = out_ = -1;
  return child_->wait();
}

bool Piped::ready(int fd, short events) const {
  const auto left = std::chrono::duration_cast<milliseconds>(
      child_->deadline() - Clock::now());
  pollfd p{fd, events, 0};
  // A negative timeout would make poll wait without end, hence the test on left first. Less than a
  // whole millisecond counts as none.
  const bool ok =
      left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) == 1;
  if (!ok)
    ADD_FAILURE() << "no progress within the deadline";
  return ok;
}

long resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string key; status >> key;) {
    long kib = 0;
    if (key == "VmRSS:" && status >> kib)
      return kib;
  }
  return -1;
}

long cpu_time(pid_t pid) {
  // The fields after the command's name, which is in parentheses and may
  // hold blanks: utime and stime are the 12th and 13th, in clock ticks.
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis is sought because the name may contain one itself.
  const auto close = stat.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  long utime = -1;
  long stime = -1;
  for (int k = 1; k <= 13 && fields >> field; ++k)
    if (k == 12)
      utime = std::stol(field);
    else if (k == 13)
      stime = std::stol(field);
  const long hz = sysconf(_SC_CLK_TCK);
  // Multiplying first keeps the fraction: 7 + 5 ticks at 100 a second give 120 ms, where dividing
  // first would give 0.
  return utime < 0 || stime < 0 || hz <= 0 ? -1 : (utime + stime) * 1000 / hz;
}

} // namespace harness
