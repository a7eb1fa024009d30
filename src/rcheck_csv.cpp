// rcheck-csv: checks the birth numbers of one column of a CSV file and
// writes the file again, each record as it was with its verdict appended.
// Here are its options and main(); the rooms beside it do the work.
#include "csv_look_ahead.h"
#include "csv_options.h"
#include "csv_rows.h"
#include "csv_streams.h"
#include "io.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

namespace {

// Has no newline at its end, unlike help; the --help case puts one between the two.
constexpr std::string_view usage =
    "usage: rcheck-csv [-c COLUMN] [-d DELIMITER] [--no-header] [--tsv] "
    "[--backslash] [--official[=sk]] [--born] [--slash] [--summary] "
    "[--version] [FILE]";
constexpr std::string_view help =
    "Checks the birth number in one column of every row of a CSV file, and\n"
    "writes the file again with each row's verdict appended.\n"
    "\n"
    "  -c COLUMN     the column: a name in the header, or a number from 1\n"
    "  -d DELIMITER  the delimiter, one ASCII character; \\t is a tab\n"
    "  --no-header   the first record is a row to check like the others\n"
    "  --tsv         a database's tab-separated dump: quotes are data, and\n"
    "                a backslash escapes the byte after it\n"
    "  --backslash   CSV in which a backslash escapes the byte after it, as\n"
    "                MariaDB and MySQL write it\n"
    "  --official[=sk]  appends the verdict of Czech (or Slovak) law\n"
    "  --born        appends the date of birth of a number that passes\n"
    "  --slash       checks nine or ten digits as if they had their slash\n"
    "  --summary     counts the rows and each verdict, on standard error\n"
    "  --version     writes the version to standard output\n"
    "  --help        writes this help to standard output\n"
    "\n"
    "Without FILE, or with -, reads standard input.  man rcheck-csv tells "
    "more.\n";

// Writes text to standard output, and ends the run.
[[noreturn]] void print_and_exit(std::string_view text) {
  // The run ends here and not in main(), so standard output is closed here too: an error that only
  // the close reports then gives status 1 instead of 0.
  write_all(text.data(), text.size());
  close_output();
  std::exit(0);
}

// Ends the run with status 2, the status for a bad command line; what is the start of the message.
[[noreturn]] void misuse(const std::string &what) {
  fail(what + " (rcheck-csv --help lists the options)", 2);
}

// The loop only gathers the options. Whatever depends on two of them is judged after it, so that
// "-d x --tsv" and "--tsv -d x" mean the same.
options parse(int argc, char **argv) {
  // The codes start at 256, past the value of any option letter and of ':' and '?', so that a long
  // option cannot be taken for one of those in the switch.
  enum {
    no_header = 256,
    tsv,
    backslash,
    official,
    born,
    slash,
    summary,
    version,
    help_
  };
  // An optional argument counts only when joined by '=': in "--official sk", sk is left over as
  // the file name.
  static const option longs[] = {
      {"no-header", no_argument, nullptr, no_header},
      {"tsv", no_argument, nullptr, tsv},
      {"backslash", no_argument, nullptr, backslash},
      {"official", optional_argument, nullptr, official},
      {"born", no_argument, nullptr, born},
      {"slash", no_argument, nullptr, slash},
      {"summary", no_argument, nullptr, summary},
      {"version", no_argument, nullptr, version},
      {"help", no_argument, nullptr, help_},
      {nullptr, 0, nullptr, 0}};
  bool tsv_given = false;
  bool backslash_given = false;
  options o;
  const char *delimiter = nullptr;
  opterr = 0; // one line of our own instead of getopt's messages
  // The leading ':' has a missing value reported as ':', apart from an unknown option, which comes
  // back as '?' and lands in default.
  for (int c; (c = getopt_long(argc, argv, ":c:d:", longs, nullptr)) != -1;) {
    switch (c) {
    case 'c':
      // Given more than once, the last -c stands; -d works the same way.
      o.column = optarg;
      break;
    case 'd':
      delimiter = optarg;
      break;
    case no_header:
      o.header = false;
      break;
    case tsv:
      tsv_given = true;
      break;
    case backslash:
      backslash_given = true;
      break;
    case official:
      o.official = true;
      // The null test comes first, since a string_view must not be made from a null pointer.
      // Without a value the law is Czech.
      if (optarg == nullptr || std::string_view(optarg) == "cz")
        o.country = law::czech;
      else if (std::string_view(optarg) == "sk")
        o.country = law::slovak;
      else
        misuse(std::string("--official takes cz or sk, not '") + optarg + "'");
      break;
    case born:
      o.born = true;
      break;
    case slash:
      o.slash = true;
      break;
    case summary:
      o.summary = true;
      break;
    case version:
      print_and_exit("rcheck-csv " RCHECK_VERSION "\n");
    case help_:
      print_and_exit(std::string(usage) + "\n" + std::string(help));
    case ':':
      misuse(std::string("option '") + argv[optind - 1] + "' needs a value");
    default: {
      // A short option is named by its letter; a long one as it was given.
      std::string name = optopt != 0
                             ? std::string{'-', static_cast<char>(optopt)}
                             : std::string(argv[optind - 1]);
      // "--foo=bar" is named as "--foo"; without an '=', find() gives npos and the name stays
      // whole.
      name = name.substr(0, name.find('='));
      misuse("unknown option '" + name + "'");
    }
    }
  }
  if (tsv_given && backslash_given)
    misuse("--tsv and --backslash are two dialects; give one");
  o.format = tsv_given         ? dialect::tsv
             : backslash_given ? dialect::csv_escaped
                               : dialect::csv;
  // From optind on only operands are left. With argc 5 and optind 3 there are 2 of them, and the
  // run ends.
  if (optind < argc - 1)
    misuse("one file at most, not " + std::to_string(argc - optind));
  // A lone "-" leaves o.file as it was, the same as giving no file.
  if (optind == argc - 1 && std::string_view(argv[optind]) != "-")
    o.file = argv[optind];
  // Needs o.format, set above, because the characters allowed differ by dialect. The two
  // characters \t, as a shell passes them on in quotes, mean a tab in every dialect and skip
  // delimiter_ok(). An empty value has size 0 and is refused before d[0] is looked at.
  if (delimiter) {
    const std::string_view d = delimiter;
    if (d == "\\t")
      o.delimiter = '\t';
    else if (d.size() == 1 && delimiter_ok(d[0], o.format))
      o.delimiter = d[0];
    else
      fail(o.format == dialect::csv ? "the delimiter is one ASCII character "
                                      "other than a quote or a line end"
           : o.format == dialect::csv_escaped
               ? "the delimiter is one ASCII character other than a quote, a "
                 "backslash or a line end"
               : "under --tsv, the delimiter is one ASCII character other "
                 "than a quote, a backslash, a line end, a lower-case letter, "
                 "a digit, '.' or 'N'",
           2);
  }
  // Without a header there is no name to match, so a column for which column_number() gives 0 is
  // refused before any input is opened.
  if (o.column && !o.header && column_number(o.column) == 0)
    fail("without a header, the column is a number counted from 1", 2);
  return o;
}

// Takes the file from its first byte to its verdicts. look_ahead() must come first, as the checker
// is built with the delimiter it settles; then the checker gets the sep line if there is one, the
// rest of what was looked at, the later pieces in order, and end() last.
void run(const options &o) {
  // A descriptor left closed would be taken by the input file.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF)
    fail("standard output is closed", 1);
  input in(o.file);
  output out;
  std::string head;
  const beginning b = look_ahead(o, in, out, head);
  checker c(o, in.name(), b.delimiter, out);
  if (!b.sep.empty())
    c.sep_line(b.sep);
  c.feed(b.rest);
  // Done only once b.rest has been fed. A swap gives the storage back, where clear() could keep it
  // for the whole run.
  std::string().swap(head);
  // If the look ahead already reached the end of the input, this loop does not run, and end()
  // still does.
  while (!in.ended())
    c.feed(in.next_piece());
  c.end(in);
}

} // namespace

int main(int argc, char **argv) {
  // Comes before parse(), whose messages would otherwise begin with "rcheck".
  set_program("rcheck-csv");
  const options o = parse(argc, argv);
  try {
    run(o);
  } catch (const std::bad_alloc &) {
    // The exception need not set errno, and die_errno() takes its reason from there.
    errno = ENOMEM;
    die_errno("record too long");
  } catch (const std::length_error &) {
    errno = ENOMEM;
    die_errno("record too long");
  }
  return 0;
}
