#!/usr/bin/env python3
"""The recipes: the script examples/verdicts for a column of numbers, and
the README's commands that call it or rcheck-csv, run as they are written
there; and the manuals, which show the same commands.

  recipe.py verdicts AWK BINARY SCRIPT README
      runs SCRIPT, with AWK as the awk on its PATH and BINARY as rcheck, on
      columns of tricky entries (every verdict word among them), with each
      of its commands failing, then each of the README's commands that
      call it, each bounded in time and output; compares what they write
      with the verdicts that the model gives; exit status 77 (skipped)
      where AWK is not installed
  recipe.py csv BINARY README
      runs the README's rcheck-csv command, BINARY as rcheck-csv, on the
      Czech Excel file it describes, and compares what it writes with what
      the README shows
  recipe.py manual README MANPAGE...
      checks that each manual, as groff renders it, shows the README's
      commands (and, for rcheck-csv, its output), that at 80 columns no
      line is wider than the terminal, and that at 80 and 72 columns no
      command or message of it is broken across lines; exit status 77
      (skipped) where groff is not installed
  recipe.py options RCHECK RCHECK_CSV RCHECK_MANPAGE RCHECK_CSV_MANPAGE
      checks that each program's usage line, its --help (where it has one)
      and its manual's SYNOPSIS and OPTIONS name the same options in the
      same order; exit status 77 (skipped) where groff is not installed
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import csv_model  # noqa: E402
import model  # noqa: E402

SKIP = 77

# Entries that look like verdicts, trace or summary lines, the line "end"
# and its look-alikes, empty ones, blanks, tabs, carriage returns (one or
# two at the end, one inside), NUL and bytes above 127.
ENTRIES = [
    b"855101/1234",
    b"boy",
    b"girl",
    b"invalid12",
    b"invalid6a",
    b"0 8 8",
    b"8 8 8",
    b"8551011234",
    b"1",
    b"",
    b"",
    b"end",
    b"200101/000",
    b"end\r",
    b"end ",
    b"205101/000\r",
    b"540101/000\r\r",
    b"\r",
    b"2001\r1/000",
    b" a b\tc ",
    b"boy\tgirl",
    b"invalid12\tboy",
    b"300431/123\t",
    b"300431/123",
    b"205101/00 ",
    b"2001\xc3\xa1/000",
    b"20010\x00/000",
    b"\xff\xfe\x80",
    b"END",
    b"855101/0006",
    b"480229/123",
    # One entry for each verdict word that no entry above gets.
    b"12/4567890",
    b"855101/12345",
    b"150101/1234",
    b"300101/1234",
    b"550101/123",
    b"201301/123",
    b"300132/123",
    b"480230/123",
    b"490229/123",
    b"",
]


# Every verdict word that rcheck gives.
WORDS = {b"boy", b"girl", b"invalid6a"} | {b"invalid%d" % i for i in range(1, 14)}


def column(lines, end):
    return b"".join(l + end for l in lines)


# Columns for the script alone, and what it must write for each.
COLUMNS = [
    ("LF line ends", column(ENTRIES, b"\n")),
    ("CRLF line ends", column(ENTRIES, b"\r\n")),
    ("no newline after the last line", column(ENTRIES, b"\n") + b"200101/000"),
    ("no input", b""),
    ("one empty line", b"\n"),
]


def commands(text, where, program="verdicts", count=1):
    """The commands that call program, without their prompt: each begins
    on a line "$ ..." and goes on over the lines indented further, which
    are taken without their indent; there must be count of them."""
    found = []
    lines = text.splitlines()
    for k, line in enumerate(lines):
        m = re.match(r"^(\s*)\$ (.*)$", line)
        if not m:
            continue
        cmd = m.group(2)
        for more in lines[k + 1:]:
            indent = len(more) - len(more.lstrip())
            if not more.strip() or indent <= len(m.group(1)):
                break
            cmd += "\n" + more.strip()
        if re.match(r"%s\b" % re.escape(program), cmd):
            found.append(cmd)
    if len(found) != count:
        sys.exit("%s: want %d commands that call %s, found %d" %
                 (where, count, program, len(found)))
    return found


def differences(name, got, want):
    if got == want:
        print("ok   %s" % name)
        return 0
    print("FAIL %s: %s" % (name, model.first_difference(got, want)))
    return 1


def verdicts(awk, binary, script, readme):
    found = shutil.which(awk)
    if not found:
        print("skip: %s is not installed" % awk)
        return SKIP
    print("awk: %s" % os.path.realpath(found))
    with open(readme, encoding="utf-8") as f:
        cmds = commands(f.read(), readme)
    failed = 0
    words = {model.column_verdict(e) for e in ENTRIES}
    if not words >= WORDS:
        failed += 1
        print("FAIL no entry gets %r" % sorted(WORDS - words))
    with tempfile.TemporaryDirectory() as d:
        bin_dir = os.path.join(d, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(binary), os.path.join(bin_dir, "rcheck"))
        os.symlink(os.path.abspath(script), os.path.join(bin_dir, "verdicts"))
        os.symlink(found, os.path.join(bin_dir, "awk"))
        # A UTF-8 locale, where a tool that takes characters rather than
        # bytes would show it.
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   LC_ALL="C.UTF-8")

        def run(argv, data=b"", env=env):
            return model.run_bounded(argv, data, cap=1 << 20, timeout=10, cwd=d, env=env)

        for name, data in COLUMNS:
            status, out, err = run(["verdicts"], data)
            if status != 0 or err:
                failed += 1
                print("FAIL %s: status %d, %r" % (name, status, err[:200]))
            else:
                failed += differences("verdicts, %s: %d lines" % (name, out.count(b"\n")),
                                      out, model.column_verdicts(data))

        # Each command of the script that fails fails the script, with its
        # status and its words.  A failing rcheck (a stub that reads all,
        # then fails a second later) says so; the first awk (a stub that
        # fails at once where its program is the first one's) fails before
        # it, and the script gives the status of that first failure; the
        # last awk failing to write fails it too.
        stub = os.path.join(d, "stub")
        os.mkdir(stub)
        with open(os.path.join(stub, "rcheck"), "w") as f:
            f.write("#!/bin/sh\ncat >/dev/null\nsleep 1\n"
                    "echo 'rcheck: write error: No space left on device' >&2\nexit 3\n")
        os.chmod(os.path.join(stub, "rcheck"), 0o755)
        first_fails = os.path.join(d, "first-fails")
        os.mkdir(first_fails)
        with open(os.path.join(first_fails, "awk"), "w") as f:
            f.write("#!/bin/sh\ncase $1 in *sub*) echo 'awk: read error' >&2; exit 2 ;; esac\n"
                    "exec %s \"$@\"\n" % found)
        os.chmod(os.path.join(first_fails, "awk"), 0o755)

        def path(*dirs):
            return dict(env, PATH=os.pathsep.join(list(dirs) + [bin_dir, os.environ["PATH"]]))

        full = open("/dev/full", "wb") if os.path.exists("/dev/full") else None
        cases = [
            ("a failing rcheck", path(stub), None, 3,
             b"rcheck: write error: No space left on device\n"),
            ("the first awk failing first", path(first_fails, stub), None, 2,
             b"awk: read error\nrcheck: write error: No space left on device\n"),
        ]
        if full:
            cases.append(("the last awk failing to write", env, full, None, None))
        for name, e_env, out_to, want_status, want_err in cases:
            status, _, err = model.run_bounded(["verdicts"], b"855101/1234\n", cap=1 << 20,
                                               timeout=10, cwd=d, env=e_env, stdout=out_to)
            good = (status, err) == (want_status, want_err) if want_status else \
                status != 0 and err != b""
            if not good:
                failed += 1
                print("FAIL %s: status %d, %r" % (name, status, err[:200]))
            else:
                print("ok   %s: status %d, %r" % (name, status, err[:80]))
        if full:
            full.close()

        with open(os.path.join(d, "numbers.txt"), "wb") as f:
            f.write(column(ENTRIES, b"\n"))
        counts = {}
        for e in ENTRIES:
            v = model.column_verdict(e)
            counts[v] = counts.get(v, 0) + 1
        for cmd in cmds:
            status, out, err = run(["sh", "-c", cmd])
            if status != 0 or err:
                failed += 1
                print("FAIL %s: status %d, %r" % (cmd, status, err[:200]))
                continue
            got = sorted(tuple(l.split()) for l in out.splitlines())
            want = sorted((b"%d" % n, v) for v, n in counts.items())
            failed += differences(cmd, repr(got).encode(), repr(want).encode())
    return 1 if failed else 0


def manual(readme, *manpages):
    """Each manual as man renders it: it shows the README's commands of its
    program, no line is wider than 80 columns, and no bold phrase of it is
    broken across lines at 80 or 72."""
    if not shutil.which("groff"):
        print("skip: groff is not installed, the manual is not compared")
        return SKIP
    with open(readme, encoding="utf-8") as f:
        readme_text = f.read()
    failed = 0
    for manpage in manpages:
        failed += check_manual(readme_text, readme, manpage)
    return 1 if failed else 0


def check_manual(readme_text, readme, manpage):
    name = os.path.basename(manpage)
    # The README's commands of each program, all of which its manual shows.
    program, count, shown = {"rcheck.1": ("verdicts", 1, 1),
                             "rcheck-csv.1": ("rcheck-csv", 2, 6)}[name]
    want = commands(readme_text, readme, program, count)
    with open(manpage, encoding="utf-8") as f:
        phrases = bold_phrases(f.read())
    # As man renders for a UTF-8 terminal of each width.
    text = {w: subprocess.run(["groff", "-man", "-Tutf8", "-P-cbu", "-rLL=%dn" % (w - 2), manpage],
                              capture_output=True, check=True, timeout=20).stdout.decode()
            for w in (80, 72)}
    failed = 0
    got = commands(text[80], manpage, program, shown)
    if not all(c in got for c in want):
        failed += 1
        print("FAIL %s: the manual does not show the README's commands %r" % (name, want))
    else:
        print("ok   %s shows the README's %d commands" % (name, len(want)))
    if program == "rcheck-csv":
        if shown_output(text[80]) != shown_output(readme_text):
            failed += 1
            print("FAIL %s: the manual shows another output than the README: %r" %
                  (name, shown_output(text[80])))
        else:
            print("ok   %s shows the README's output" % name)
    wide = [l for l in text[80].splitlines() if len(l) > 80]
    if wide:
        failed += 1
        print("FAIL %s: at 80 columns, lines wider than the terminal: %s" % (name, wide))
    else:
        print("ok   %s: at 80 columns, no line wider than the terminal" % name)
    for width, page in text.items():
        lines = [" ".join(l.split()) for l in page.splitlines()]
        broken = [p for p in phrases if not any(p in l for l in lines)]
        if broken:
            failed += 1
            print("FAIL %s: at %d columns, broken across lines: %s" % (name, width, broken))
        else:
            print("ok   %s: at %d columns, none of %d commands and messages is broken"
                  % (name, width, len(phrases)))
    return failed


def shown_output(text):
    """The lines shown after "$ cat checked.csv", up to the next prompt or
    blank line, without their indent."""
    lines = text.splitlines()
    for k, line in enumerate(lines):
        if line.strip() == "$ cat checked.csv":
            out = []
            for more in lines[k + 1:]:
                if not more.strip() or more.strip().startswith("$ "):
                    break
                out.append(more.strip())
            return out
    return None


# A file as Excel saves it in a Czech locale: a byte order mark, ';', CRLF.
PEOPLE = ["Jméno;Rodné číslo;Plat", "Jan Novák;855101/0006;35000,50",
          'Eva Malá;"205101/000";28000']


def csv_example(binary, readme):
    """The README's rcheck-csv command, run as written on the file that it
    describes, writes what the README shows."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    cmds = commands(text, readme, "rcheck-csv", 2)
    people = ("\ufeff" + "".join(l + "\r\n" for l in shown_output(text))).encode()
    # A plain column with Windows line ends: each verdict before its own.
    numbers = b"".join(n + b"\r\n" for n in [b"855101/0006", b"205101/000", b"300431/123",
                                             b"8551010006", b"", b"end"])
    column, summary = csv_model.expect(numbers, header=False, summary=True)
    failed = 0
    with tempfile.TemporaryDirectory() as d:
        bin_dir = os.path.join(d, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(binary), os.path.join(bin_dir, "rcheck-csv"))
        with open(os.path.join(d, "people.csv"), "wb") as f:
            f.write(("\ufeff" + "".join(l + "\r\n" for l in PEOPLE)).encode())
        with open(os.path.join(d, "numbers.txt"), "wb") as f:
            f.write(numbers)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
        for cmd in cmds:
            want, want_err = (column, summary) if "numbers.txt" in cmd else (people, b"")
            status, _, err = model.run_bounded(["sh", "-c", cmd], cap=1 << 20, timeout=10,
                                               cwd=d, env=env)
            if status != 0 or err != want_err:
                failed += 1
                print("FAIL %s: status %d, %r" % (cmd, status, err[:200]))
                continue
            with open(os.path.join(d, "checked.csv"), "rb") as f:
                failed += differences(cmd, f.read(), want)
    return 1 if failed else 0


# Escapes of the manual's text, as -Tascii renders them.
ESCAPES = [("\\~", " "), ("\\-", "-"), ("\\(aq", "'"), ("\\e", "\\"),
           ("\\(ha", "^"), ("\\&", "")]


def bold_phrases(roff):
    """The phrases in bold of more than one word: the manual's commands,
    messages and their like, as they read once rendered."""
    found = []
    for line in roff.splitlines():
        if re.match(r"\.(B|BR|RB)\s", line):
            for q in re.findall(r'"([^"]*)"', line):
                for a, b in ESCAPES:
                    q = q.replace(a, b)
                if " " in q:
                    found.append(q)
    return found


def options(rcheck, rcheck_csv, *manpages):
    """Each program's usage line, its --help and its manual's SYNOPSIS and
    OPTIONS name the same options, in the same order (--help only where
    there is a --help)."""
    if not shutil.which("groff"):
        print("skip: groff is not installed, the manuals are not read")
        return SKIP
    failed = 0
    for binary, manpage in zip((rcheck, rcheck_csv), manpages):
        program = os.path.basename(manpage)[:-2]
        # The usage line begins --help; a program without --help shows it
        # when it refuses an argument.
        status, out, err = model.run_bounded([binary, "--help"], b"end\n", cap=1 << 16,
                                             timeout=10)
        usage = (out if status == 0 else err).decode().split("\n")[0]
        if not usage.startswith("usage: %s " % program):
            failed += 1
            print("FAIL %s --help: status %d, %r, %r" % (program, status, out, err))
            continue
        named = re.findall(r"\[(-[-\w]+)", usage)
        helped = re.findall(r"^  (-[-\w]+)", out.decode(), re.M) if status == 0 else []
        page = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbu", manpage],
                              capture_output=True, check=True, timeout=20).stdout.decode()
        synopsis = page.split("\nSYNOPSIS\n", 1)[1].split("\nDESCRIPTION\n", 1)[0]
        in_synopsis = [o for o in re.findall(r"\[(-[-\w]+)", synopsis) if o != "--"]
        section = page.split("\nOPTIONS\n", 1)[1].split("\nEXIT STATUS\n", 1)[0] \
            if "\nOPTIONS\n" in page else ""
        # The tags stand at the section's own indent, which groff's
        # versions set apart (7 columns, or 5): the least one of them.
        tags = re.findall(r"^( +)(-[-\w]+)", section, re.M)
        indent = min((len(i) for i, _ in tags), default=0)
        in_options = [o for i, o in tags if len(i) == indent]
        want_all = named + (["--help"] if helped else [])
        if in_synopsis != named or in_options != want_all or (helped and helped != want_all):
            failed += 1
            print("FAIL %s: usage %r, --help %r, SYNOPSIS %r, OPTIONS %r" %
                  (program, named, helped, in_synopsis, in_options))
        else:
            print("ok   %s: usage, --help, SYNOPSIS and OPTIONS name %r" % (program, want_all))
    return 1 if failed else 0



def main():
    try:
        if sys.argv[1:2] == ["options"] and len(sys.argv) == 6:
            return options(*sys.argv[2:])
        if sys.argv[1:2] == ["verdicts"] and len(sys.argv) == 6:
            return verdicts(*sys.argv[2:])
        if sys.argv[1:2] == ["manual"] and len(sys.argv) >= 4:
            return manual(*sys.argv[2:])
        if sys.argv[1:2] == ["csv"] and len(sys.argv) == 4:
            return csv_example(*sys.argv[2:])
    except model.Breach as b:
        print("FAIL %s" % b)
        return 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
