#!/usr/bin/env python3
"""The README's awk commands: run as they are written there on a file of
tricky entries, and shown alike in the manual.

  recipe.py awk BINARY README
      runs the README's two commands, each bounded in time and output, and
      compares what they print with the verdicts that the model gives the
      entries
  recipe.py manual README MANPAGE
      checks that the manual, as groff renders it, shows the same commands,
      and that at 80 columns no command or message of it is broken across
      lines; exit status 77 (skipped) where groff is not installed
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

# In input order: entries that look like verdicts, trace or summary lines,
# empty ones, blanks, tabs, carriage returns, NUL and bytes above 127.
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
    b"200101/000",
    b"205101/000\r",
    b" a b\tc ",
    b"boy\tgirl",
    b"invalid12\tboy",
    b"300431/123\t",
    b"205101/00 ",
    b"2001\xc3\xa1/000",
    b"20010\x00/000",
    b"\xff\xfe\x80",
    b"end ",
    b"END",
    b"855101/0006",
    b"480229/123",
]
AFTER_END = b"855101/1234\n"  # not read
PAIRS = [(e, model.check(e)[-1]) for e in ENTRIES]


def commands(text, where):
    """The two awk commands, without their prompt: each begins on a line
    "$ rcheck < numbers.txt |" and goes on over the lines indented further,
    which are taken without their indent."""
    found = []
    lines = text.splitlines()
    for k, line in enumerate(lines):
        m = re.match(r"^(\s*)\$ (rcheck < numbers\.txt \|.*)$", line)
        if not m:
            continue
        cmd = m.group(2)
        for more in lines[k + 1:]:
            indent = len(more) - len(more.lstrip())
            if not more.strip() or indent <= len(m.group(1)):
                break
            cmd += "\n" + more.strip()
        found.append(cmd)
    if len(found) != 2 or "awk" not in found[0]:
        sys.exit("%s: want 2 awk commands, found %d" % (where, len(found)))
    return found


def manual(readme, manpage):
    if not shutil.which("groff"):
        print("skip: groff is not installed, the manual is not compared")
        return 77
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
        print("ok   the manual shows the README's two commands")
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


# The awks that the README names as tested, each run in a UTF-8 locale,
# where an awk that takes characters rather than bytes would show it.
AWKS = ["mawk", "gawk"]


def awk(binary, readme):
    with open(readme, encoding="utf-8") as f:
        list_cmd, count_cmd = commands(f.read(), readme)
    found = [a for a in AWKS if shutil.which(a)]
    if not found:
        print("FAIL none of %s is installed" % ", ".join(AWKS))
        return 1
    failed = 0
    for name in found:
        print("awk: %s" % os.path.realpath(shutil.which(name)))
        failed += awk_with(shutil.which(name), binary, list_cmd, count_cmd)
    return 1 if failed else 0


def awk_with(awk, binary, list_cmd, count_cmd):
    failed = 0
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "numbers.txt"), "wb") as f:
            f.write(b"".join(e + b"\n" for e, _ in PAIRS) + b"end\n" + AFTER_END)
        os.symlink(os.path.abspath(binary), os.path.join(d, "rcheck"))
        os.symlink(awk, os.path.join(d, "awk"))
        env = dict(os.environ, PATH=d + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")

        def run(cmd):
            status, out, err = model.run_bounded(["sh", "-c", cmd],
                                                 cap=1 << 20, timeout=10, cwd=d, env=env)
            if status != 0:
                raise model.Breach("%s: status %d, %r" % (cmd, status, err[:200]))
            return out

        got = run(list_cmd)
        want = b"".join(e + b"\t" + v + b"\n" for e, v in PAIRS)
        if got != want:
            failed += 1
            print("FAIL the list of entries and verdicts")
            g, w = got.split(b"\n"), want.split(b"\n")
            for k, (x, y) in enumerate(zip(g, w)):
                if x != y:
                    print("  line %d: got %r, want %r" % (k + 1, x, y))
            if len(g) != len(w):
                print("  got %d lines, want %d" % (len(g), len(w)))
        else:
            print("ok   the list: %d pairs" % len(PAIRS))

        counts = {}
        for _, v in PAIRS:
            counts[v] = counts.get(v, 0) + 1
        got = sorted(tuple(l.split()) for l in run(count_cmd).splitlines())
        want = sorted((b"%d" % n, v) for v, n in counts.items())
        if got != want:
            failed += 1
            print("FAIL the counts: got %r, want %r" % (got, want))
        else:
            print("ok   the counts: %d verdicts" % len(want))
    return failed


def main():
    try:
        if sys.argv[1:2] == ["awk"] and len(sys.argv) == 4:
            return awk(*sys.argv[2:])
        if sys.argv[1:2] == ["manual"] and len(sys.argv) == 4:
            return manual(*sys.argv[2:])
    except model.Breach as b:
        print("FAIL %s" % b)
        return 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
