// Starting the real rcheck (or any command) for a test, bounded.
//
// Every run here is bounded: it runs in a process group of its own with a
// deadline, a cap on the bytes it may write to a file and on its CPU time,
// and it dies with the test.  A run past its deadline is killed as a group
// and fails the test, so that a program that hangs or writes for ever
// fails within seconds and leaves nothing behind.
#ifndef RCHECK_TESTS_HARNESS_H
#define RCHECK_TESTS_HARNESS_H

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace harness {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The rcheck under test.
extern const char *const rcheck;

// Bounds on one run.
constexpr milliseconds deadline{5000};
constexpr rlim_t file_cap = 16 << 20; // bytes it may write to a file
constexpr rlim_t cpu_cap = 30;        // seconds, should all else fail

// A string of all the bytes of a literal, NULs included.
template <std::size_t N> std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// The line that rcheck writes for an error of the C library's: its words
// come from strerror, which differs between C libraries.
std::string error_line(const char *what, int err);

// Whether got is want, and if not, where they part: an output can be
// megabytes, too long to show whole.
::testing::AssertionResult same(const std::string &got,
                                const std::string &want);

// The size of a page of memory, in bytes: 4 KiB on most systems, 64 KiB on
// some arm64 and ppc64el kernels.
std::size_t page_size();

// Whether the tests run under an emulator (RCHECK_TEST_EMULATED=1), whose
// own memory, not rcheck's, is what a memory limit or figure would see.
bool emulated();

// The whole content of a file, or "" if it cannot be read.
std::string slurp(const std::string &path);

// A scratch file under $TMPDIR (or /tmp), removed when it goes.
class Scratch {
public:
  explicit Scratch(const std::string &content = "");
  ~Scratch();
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;

  const std::string &path() const { return path_; }
  const char *c_str() const { return path_.c_str(); }
  std::string read() const;

private:
  std::string path_;
};

// How a program is started, beyond its standard streams.
struct Launch {
  std::string program = rcheck;
  std::vector<std::string> args; // its arguments, after its name
  rlim_t memory = 0;             // bytes of address space, unless 0
  rlim_t stack = 0;              // bytes of stack, unless 0
  rlim_t descriptors = 0;        // open files, unless 0
  // Runs the program under this command (strace and its options, say).
  std::vector<std::string> under;
  std::vector<std::string> env; // NAME=value, added to the environment
  milliseconds limit = deadline;
  rlim_t files = file_cap;
};

// How a child ended.
struct Ending {
  int status = -1;   // exit status, or -1 if killed
  int signal = 0;    // the signal that killed it
  bool late = false; // killed at its deadline
};

// Which bound a child that ended so passed, in a few words ("still running
// after its deadline", say), or nullptr if it kept within them all.
const char *breach(const Ending &e);

// A started child: the leader of a process group of its own, which is
// killed as a whole when the child has ended, is past its deadline, or is
// abandoned by a failing test.
class Child {
public:
  Child(pid_t pid, milliseconds limit);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point deadline() const { return due_; }

  // Waits for the child to end, until its deadline at most; a breach of a
  // bound fails the test.
  Ending wait();

  // The same, reporting a breach only in the Ending.
  Ending wait_quietly();

private:
  pid_t pid_;
  Clock::time_point due_;
  milliseconds limit_;
};

// Starts the program (under l.under, if given) with fds[k] as its
// descriptor k, or with k closed where fds[k] is -1.  The caller's other
// descriptors are not passed on if they are close-on-exec.
std::unique_ptr<Child> start(const std::array<int, 3> &fds,
                             const Launch &l = {});

// What becomes of one of the child's standard streams.
struct Stream {
  enum Kind { file, path, closed, broken } kind = file;
  const char *arg = ""; // the path, for Kind path
};

struct Result : Ending {
  off_t left = -1; // where its standard input was left, if a file
  std::string out, err;
};

// Runs the program on input, its output and errors to scratch files.
Result run(const std::string &input, Stream in = {}, Stream out = {},
           const Launch &l = {});

// How rcheck is run under strace with its options, its log to log.
Launch under_strace(const std::string &log,
                    std::initializer_list<std::string> options);

// Whether strace is installed and may trace here.
bool traceable();

// Finds in a strace log the first call of one of names (strace's names,
// which differ between architectures) on descriptor fd.  Returns how many
// calls of its name had been made up to it, that one included, and sets
// name; or 0 if there is none.
int ordinal(const std::string &log, const std::vector<std::string> &names,
            int fd, std::string &name);

// Standard input and output on one file, as in rcheck < f >> f.
struct SameFile {
  std::string content;
  Scratch f{content};
  Scratch err;
  int in, out, e;

  explicit SameFile(int out_flags, std::string c = "855101/1234\nend\n");
  ~SameFile();
  SameFile(const SameFile &) = delete;
  SameFile &operator=(const SameFile &) = delete;
};

// rcheck run on pipes: the test writes its input and reads its output,
// each within the run's deadline.
class Piped {
public:
  // Flags (O_NONBLOCK, say) are set on rcheck's ends of the pipes.
  explicit Piped(int flags = 0, const Launch &l = {});
  ~Piped();
  Piped(const Piped &) = delete;
  Piped &operator=(const Piped &) = delete;

  pid_t pid() const { return child_->pid(); }
  int out() const { return out_; }
  std::string err() const { return err_.read(); }

  // Writes s, all of it within the deadline.
  void send(const std::string &s) const;

  // Reads until want bytes have arrived, the output ends, or the deadline.
  std::string answer(std::size_t want) const;

  // Closes the pipes and returns how rcheck ended.
  Ending wait();

private:
  // Waits until fd is ready for events; false at the deadline.
  bool ready(int fd, short events) const;

  Scratch err_;
  std::unique_ptr<Child> child_;
  int in_ = -1;  // rcheck's standard input
  int out_ = -1; // rcheck's standard output
};

// Resident memory of a running process, in KiB; -1 if unknown.
long resident(pid_t pid);

// CPU time (user and system) that a running process has used so far, in
// milliseconds; -1 if unknown.
long cpu_time(pid_t pid);

} // namespace harness

#endif
