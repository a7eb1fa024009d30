// The real rcheck refusing what it must not do, and failing closed on
// errors: arguments, one file as input and output, read and write errors,
// and faults that only the system reports, injected with strace.
#include "example.h"
#include "harness.h"
#include "io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harness;

namespace {

// rcheck takes no argument but "--": anything else is refused before a
// byte is read or written.
TEST(Refusals, Arguments) {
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

// Output into the file being read would be read back as input, or
// overwrite what is still to be read: refused while anything is left to
// read, and the file is left as it was.  An argument is refused first.
TEST(Refusals, WritingTheFileItReads) {
  constexpr off_t all = -1;
  const struct {
    const char *name;
    off_t left; // bytes of the input not read yet, or all
    std::vector<std::string> args;
    int out_flags;
    int status;
    std::string err;
  } cases[] = {
      {"rcheck < f >> f",
       all,
       {},
       O_WRONLY | O_APPEND,
       1,
       "rcheck: input file is output file\n"},
      {"rcheck < f 1<> f",
       all,
       {},
       O_RDWR,
       1,
       "rcheck: input file is output file\n"},
      {"one byte left to read",
       1,
       {},
       O_WRONLY | O_APPEND,
       1,
       "rcheck: input file is output file\n"},
      {"nothing left to read", 0, {}, O_WRONLY | O_APPEND, 0, ""},
      {"rcheck x < f >> f",
       all,
       {"x"},
       O_WRONLY | O_APPEND,
       2,
       "usage: rcheck < file\n"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const SameFile s(t.out_flags);
    if (t.left != all)
      lseek(s.in, -t.left, SEEK_END);
    Launch l;
    l.args = t.args;
    const Ending e = start({s.in, s.out, s.e}, l)->wait();
    EXPECT_EQ(e.status, t.status);
    EXPECT_TRUE(same(s.err.read(), t.err));
    EXPECT_TRUE(same(s.f.read(), s.content));
  }
}

// The same past 2 GiB, where a 32-bit offset would no longer tell where
// the input stands: a sparse file, read from past 2 GiB and appended to.
TEST(Refusals, WritingTheFileItReadsPastTwoGiB) {
  const off_t size = (off_t{2} << 30) + (1 << 20);
  const SameFile s(O_WRONLY | O_APPEND);
  const auto tail = static_cast<off_t>(s.content.size());
  ASSERT_EQ(ftruncate(s.out, size - tail), 0);
  const int w = open(s.f.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  ASSERT_EQ(pwrite(w, s.content.data(), s.content.size(), size - tail), tail);
  close(w);
  ASSERT_EQ(lseek(s.in, (off_t{2} << 30) + 4096, SEEK_SET),
            (off_t{2} << 30) + 4096);
  const Ending e = start({s.in, s.out, s.e})->wait();
  EXPECT_EQ(e.status, 1);
  EXPECT_TRUE(same(s.err.read(), "rcheck: input file is output file\n"));
  struct stat st {};
  ASSERT_EQ(stat(s.f.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size) << "the file was changed";
  std::string end(s.content.size(), '\0');
  ASSERT_EQ(pread(s.in, end.data(), end.size(), size - tail), tail);
  EXPECT_TRUE(same(end, s.content)) << "the file was changed";
}

// Files of two filesystems may have the same inode number (two tmpfs
// mounts, the layers of an overlay): input from one and output to the
// other is a sound run.  Two such files are made on two tmpfs mounts in a
// user and mount namespace of the run's own.
TEST(Refusals, AnotherFileWithTheSameInodeNumber) {
  const std::vector<std::string> ns = {"unshare", "--user", "--map-root-user",
                                       "--mount", "sh",     "-c"};
  // Two files with one inode number on two devices, the first holding the
  // input; status 77 where they cannot be made.
  const std::string make =
      "d=$(mktemp -d) && trap 'umount \"$d/a\" \"$d/b\"; rm -rf \"$d\"' EXIT &&"
      " mkdir \"$d/a\" \"$d/b\" && mount -t tmpfs tmpfs \"$d/a\" &&"
      " mount -t tmpfs tmpfs \"$d/b\" &&"
      " printf '855101/1234\\nend\\n' >\"$d/a/f\" && : >\"$d/b/f\" &&"
      " [ \"$(stat -c %i \"$d/a/f\")\" = \"$(stat -c %i \"$d/b/f\")\" ] &&"
      " [ \"$(stat -c %d \"$d/a/f\")\" != \"$(stat -c %d \"$d/b/f\")\" ] ||"
      " { echo 'no two files with one inode number on two tmpfs mounts' >&2;"
      " exit 77; }\n";
  Launch probe;
  probe.program = "true";
  probe.under = ns;
  probe.under.push_back(make);
  const Result can = run("", {}, {}, probe);
  if (can.status != 0)
    GTEST_SKIP() << "no user and mount namespace with two tmpfs mounts here: "
                 << can.err;
  // rcheck < a/f >> b/f, then what b/f holds.
  Launch l;
  l.under = ns;
  l.under.push_back(make + "s=0; \"$0\" <\"$d/a/f\" >>\"$d/b/f\" || s=$?;"
                           " cat \"$d/b/f\"; exit $s");
  const Result r = run("", {}, {}, l);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(same(r.err, ""));
  EXPECT_TRUE(same(r.out, example));
}

TEST(Faults, ReadErrorIsNotEndOfInput) {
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

TEST(Faults, WriteErrorEndsTheRun) {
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

TEST(Faults, ClosedPipeEndsTheRunSilently) {
  std::string in;
  for (int k = 0; k < 1000; ++k)
    in += "855101/1234\n";
  const Result r = run(in, {}, {Stream::broken, ""});
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_TRUE(same(r.err, ""));
}

// Where the signal of a write error is ignored, as after trap '' PIPE in
// the shell, the error is reported as any other: a closed pipe, and a file
// past the file-size limit.
TEST(Faults, WriteErrorsWhoseSignalIsIgnored) {
  std::string in;
  for (int k = 0; k < 1000; ++k)
    in += "855101/1234\n";
  const struct {
    const char *signal;
    Stream out;
    rlim_t files;
    std::string err;
  } cases[] = {
      {"PIPE",
       {Stream::broken, ""},
       file_cap,
       error_line("write error", EPIPE)},
      {"XFSZ", {Stream::file, ""}, 1000, error_line("write error", EFBIG)},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(std::string("SIG") + t.signal + " ignored");
    Launch l;
    l.under = {"sh", "-c",
               std::string("trap '' ") + t.signal + "; exec \"$0\""};
    l.files = t.files;
    const Result r = run(in, {}, t.out, l);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same(r.err, t.err));
  }
}

// A run under strace, tracing the calls that the faults below are made in.
struct Traced : Result {
  std::string log;
  std::string file; // the file that was both input and output
};

const std::string input = "855101/1234\nend\n";

// Runs rcheck on in under strace, with the fault to inject unless it is
// empty, its input a file that it also writes if same_file, else writing a
// file of its own.  Only the calls on the file behind descriptor fd are traced
// and counted: a sanitizer's runtime opens and closes files of its own at
// start-up, as many times as its memory map takes, which can change from
// run to run.
Traced trace(bool same_file, int fd, const std::string &fault,
             const std::string &in = input) {
  const Scratch log;
  const SameFile s(O_WRONLY | O_APPEND, in);
  const Scratch out;
  const int o = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  const Scratch &on = same_file || fd == 0 ? s.f : out;
  Launch l = under_strace(
      log.path(), {"-P", on.path(), "-e",
                   "trace=%fstat,?lseek,?_llseek,close,read,write,writev"});
  if (!fault.empty()) {
    l.under.emplace_back("-e");
    l.under.push_back("inject=" + fault);
  }
  Traced t;
  static_cast<Ending &>(t) =
      start({s.in, same_file ? s.out : o, s.e}, l)->wait();
  close(o);
  t.out = out.read();
  t.err = s.err.read();
  t.file = s.f.read();
  t.log = log.read();
  return t;
}

// Failures that only the system reports, injected with strace, each into
// the first call of its kind that rcheck makes on the stream: a close
// of standard output that fails (as on NFS, or over quota); a write or a
// writev (of a line of a block) that takes nothing, which would otherwise
// be retried for ever; a read, a write or a writev interrupted by a
// signal, which is no error; and the same-file check that cannot be made,
// which refuses instead of letting the run go on.
TEST(Faults, ThoseThatOnlyTheSystemReports) {
  // A line of a block, whose echo goes out in one writev.
  const std::string long_input = long_entry(block_size) + "\nend\n";
  if (!traceable())
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const std::vector<std::string> fstat = {"newfstatat", "fstat", "fstat64",
                                          "fstatat64", "statx"};
  const struct {
    const char *name;
    bool same_file; // rcheck < f >> f
    std::vector<std::string> calls;
    int fd;
    int status;
    std::string fault;
    std::string err;
    std::string in = input;
  } cases[] = {
      {"close of standard output over quota",
       false,
       {"close"},
       1,
       1,
       "error=EDQUOT",
       error_line("write error", EDQUOT)},
      {"a write that takes nothing",
       false,
       {"write", "writev"},
       1,
       1,
       "retval=0",
       error_line("write error", ENOSPC)},
      {"a writev that takes nothing",
       false,
       {"writev"},
       1,
       1,
       "retval=0",
       error_line("write error", ENOSPC),
       long_input},
      {"an interrupted read", false, {"read"}, 0, 0, "error=EINTR", ""},
      {"an interrupted write",
       false,
       {"write", "writev"},
       1,
       0,
       "error=EINTR",
       ""},
      {"an interrupted writev",
       false,
       {"writev"},
       1,
       0,
       "error=EINTR",
       "",
       long_input},
      {"fstat of standard input fails", true, fstat, 0, 1, "error=EIO",
       error_line("read error", EIO)},
      {"fstat of standard output fails", true, fstat, 1, 1, "error=EIO",
       error_line("write error", EIO)},
      {"lseek of standard input fails",
       true,
       {"lseek", "_llseek"},
       0,
       1,
       "error=EIO",
       "rcheck: input file is output file\n"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const Traced plain = trace(t.same_file, t.fd, "", t.in);
    std::string name;
    const int n = ordinal(plain.log, t.calls, t.fd, name);
    ASSERT_GT(n, 0) << "no such call in the log:\n" << plain.log;
    const Traced r =
        trace(t.same_file, t.fd,
              name + ":" + t.fault + ":when=" + std::to_string(n), t.in);
    EXPECT_EQ(r.status, t.status);
    EXPECT_TRUE(same(r.err, t.err));
    if (t.same_file) {
      EXPECT_TRUE(same(r.file, t.in)) << "the file was changed";
    } else if (t.status == 0) {
      EXPECT_TRUE(
          same(r.out, t.in == input ? example : long_answer(block_size)));
    }
  }
}

} // namespace
