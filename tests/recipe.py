#!/usr/bin/env python3
"""The recipes for a column of numbers: the script examples/verdicts, and
the README's commands that call it, run as they are written there; and the
manual, which shows the same commands.

  recipe.py verdicts AWK BINARY SCRIPT README
      runs SCRIPT, with AWK as the awk on its PATH and BINARY as rcheck, on
      columns of tricky entries, then each of the README's commands that
      call it on a column and a CSV file, each bounded in time and output;
      compares what they write with the verdicts that the model gives;
      exit status 77 (skipped) where AWK is not installed
  recipe.py manual README MANPAGE
      checks that the manual, as groff renders it, shows the README's
      commands, that at 80 columns no line is wider than the terminal, and
      that at 80 and 72 columns no command or message of it is broken
      across lines; exit status 77 (skipped) where groff is not installed
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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
    b"205101/00 ",
    b"2001\xc3\xa1/000",
    b"20010\x00/000",
    b"\xff\xfe\x80",
    b"END",
    b"855101/0006",
    b"480229/123",
    b"",
]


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


# The CSV file of the README's commands: a header, the numbers in the
# second column, CRLF line ends but for the last row; some numbers without
# their slash, one cell "end", one empty.
CSV_ROWS = [b"name,number", b"Jan,855101/1234", b"Eva,855101/0006", b"Ota,8551010006",
            b"Iva,end", b"Ema,", b"Olga,205101/000", b"Petr,2001010000", b"Adam,300431/123",
            b"Eda,7103192745"]
CSV = b"".join(r + b"\r\n" for r in CSV_ROWS[:-1]) + CSV_ROWS[-1]


def slashed(number):
    """The number as the README's sed gives it a slash after its sixth
    digit, where a seventh follows."""
    return re.sub(rb"^([0-9]{6})([0-9])", rb"\1/\2", number, count=1)


def with_verdicts(given_slash):
    out = b"verdict," + CSV_ROWS[0] + b"\r\n"
    for k, row in enumerate(CSV_ROWS[1:], 1):
        number = row.split(b",")[1]
        v = model.column_verdict(slashed(number) if given_slash else number)
        out += v + b"," + row + (b"\r\n" if k < len(CSV_ROWS) - 1 else b"\n")
    return out


def commands(text, where):
    """The commands that call verdicts, without their prompt: each begins
    on a line "$ ..." and goes on over the lines indented further, which
    are taken without their indent."""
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
        if "verdicts" in cmd:
            found.append(cmd)
    if len(found) != 4:
        sys.exit("%s: want 4 commands that call verdicts, found %d" % (where, len(found)))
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

        # A failing rcheck fails the script, with its status and its words.
        stub = os.path.join(d, "stub")
        os.mkdir(stub)
        with open(os.path.join(stub, "rcheck"), "w") as f:
            f.write("#!/bin/sh\necho 'rcheck: write error: No space left on device' >&2\nexit 3\n")
        os.chmod(os.path.join(stub, "rcheck"), 0o755)
        stub_env = dict(env, PATH=os.pathsep.join([stub, bin_dir, os.environ["PATH"]]))
        status, out, err = run(["verdicts"], b"855101/1234\n", env=stub_env)
        if status != 3 or err != b"rcheck: write error: No space left on device\n":
            failed += 1
            print("FAIL a failing rcheck: status %d, %r" % (status, err))
        else:
            print("ok   a failing rcheck: status 3, its message")

        with open(os.path.join(d, "numbers.txt"), "wb") as f:
            f.write(column(ENTRIES, b"\n"))
        with open(os.path.join(d, "people.csv"), "wb") as f:
            f.write(CSV)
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
            if "uniq -c" in cmd:
                got = sorted(tuple(l.split()) for l in out.splitlines())
                want = sorted((b"%d" % n, v) for v, n in counts.items())
                failed += differences(cmd, repr(got).encode(), repr(want).encode())
                continue
            target, want = (
                ("checked.txt", b"".join(e + b"\t" + model.column_verdict(e) + b"\n" for e in ENTRIES))
                if "numbers.txt" in cmd else ("checked.csv", with_verdicts("sed" in cmd)))
            with open(os.path.join(d, target), "rb") as f:
                failed += differences(cmd, f.read(), want)
    return 1 if failed else 0


def manual(readme, manpage):
    if not shutil.which("groff"):
        print("skip: groff is not installed, the manual is not compared")
        return SKIP
    with open(readme, encoding="utf-8") as f:
        want = commands(f.read(), readme)
    with open(manpage, encoding="utf-8") as f:
        phrases = bold_phrases(f.read())
    # As man renders for a terminal of each width.
    text = {w: subprocess.run(["groff", "-man", "-Tascii", "-P-cbu", "-rLL=%dn" % (w - 2), manpage],
                              capture_output=True, check=True, timeout=20).stdout.decode()
            for w in (80, 72)}
    failed = 0
    if commands(text[80], manpage) != want:
        failed += 1
        print("FAIL the manual's commands differ from the README's")
    else:
        print("ok   the manual shows the README's %d commands" % len(want))
    wide = [l for l in text[80].splitlines() if len(l) > 80]
    if wide:
        failed += 1
        print("FAIL at 80 columns, lines wider than the terminal: %s" % wide)
    else:
        print("ok   at 80 columns, no line wider than the terminal")
    for width, page in text.items():
        lines = [" ".join(l.split()) for l in page.splitlines()]
        broken = [p for p in phrases if not any(p in l for l in lines)]
        if broken:
            failed += 1
            print("FAIL at %d columns, broken across lines: %s" % (width, broken))
        else:
            print("ok   at %d columns, none of %d commands and messages is broken"
                  % (width, len(phrases)))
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


def main():
    try:
        if sys.argv[1:2] == ["verdicts"] and len(sys.argv) == 6:
            return verdicts(*sys.argv[2:])
        if sys.argv[1:2] == ["manual"] and len(sys.argv) == 4:
            return manual(*sys.argv[2:])
    except model.Breach as b:
        print("FAIL %s" % b)
        return 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
