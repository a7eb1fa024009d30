#!/usr/bin/env python3
"""rcheck-csv's manual held to the program, where a machine can hold it.

  manual_held.py BINARY MANPAGE LOOK_AHEAD_HEADER

  - every message under DIAGNOSTICS is made by a run of its own and
    compared, word for word, with the manual's text, and every run's
    message stands there;
  - every command under EXAMPLES is run as written, on the files that the
    examples show or describe, and what it writes is compared with what
    the manual shows;
  - the figures that the manual states: the look-ahead's size and count
    of records (read from the source that the program is built from), the
    centuries of --born, the stream of --summary, what \\N is, what a short
    row gets;
  - each line of --help says what OPTIONS says of its option: every word
    of the line that carries meaning stands in the option's entry.

Every run is bounded (model.run_bounded).  Skipped (77) without groff.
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
BOM = b"\xef\xbb\xbf"

# roff's escapes in the manual's messages, as they read once rendered.
ESCAPES = [("\\~", " "), ("\\-", "-"), ("\\(aq", "'"), ("\\e", "\\"), ("\\&", ""),
           ("\\(dq", '"')]


def unescape(s):
    for a, b in ESCAPES:
        s = s.replace(a, b)
    return s


def render(manpage):
    return subprocess.run(["groff", "-man", "-Tutf8", "-P-cbu", manpage], capture_output=True,
                          check=True, timeout=20).stdout.decode()


def section(page, name, after):
    return page.split("\n%s\n" % name, 1)[1].split("\n%s\n" % after, 1)[0]


def manual_messages(roff):
    """The messages under DIAGNOSTICS: the bold lines that open each
    entry, joined."""
    text = roff.split("\n.SH DIAGNOSTICS\n", 1)[1].split("\n.SH ", 1)[0]
    found = []
    for entry in text.split("\n.TP")[1:]:
        parts = []
        for line in entry.splitlines()[1:]:
            if line == ".br":
                continue
            m = re.match(r'\.B "(.*)"$', line)
            if not m:
                break
            parts.append(unescape(m.group(1)))
        if parts:
            found.append(" ".join(parts))
    return found


def people_files(d):
    """The files that the examples and the messages run on."""
    files = {
        "people.csv": BOM + "".join(l + "\r\n" for l in [
            "Jméno;Rodné číslo;Plat", "Jan Novák;855101/0006;35000,50",
            'Eva Malá;"205101/000";28000']).encode(),
        "export.csv": b"1,Jan,8551010006\r\n2,Eva,0001010009\r\n3,Ota,451010010\r\n",
        "numbers.txt": b"855101/0006\r\n205101/000\r\n\r\nend\r\n",
        "export.txt": b"\xff\xfe" + "Jméno\tRodné číslo\tPlat\r\nČeněk\t855101/0006\r\n"
                                        "Žofie\t205101/000\t1\r\n".encode("utf-16-le"),
        "people.tsv": b"1\t855101/0006\t\\N\n2\t205101/000\tx\\\ty\n",
    }
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


def scenarios(d):
    """A run for each message: (what it is, the shell command, the file
    people.csv it reads, or None), each message as the manual gives it."""
    utf16_bad = b"\xff\xfe" + 'a\tnum\r\n"b\r\nq"\t1\r\nc\t2\r\n'.encode("utf-16-le") + \
        b"x\x00\x00\xd8\r\x00\n\x00"
    return [
        ("rcheck-csv: people.csv: No such file or directory", "rcheck-csv people.csv", None),
        ("rcheck-csv: people.csv: read error: Is a directory", "rcheck-csv people.csv", "dir"),
        ("rcheck-csv: people.csv: no column 'RC' in the header; its 3 columns are 'Name', "
         "'Number', 'Salary'", "rcheck-csv -c RC people.csv", b"Name,Number,Salary\n"),
        ("rcheck-csv: people.csv: no column 9: the first record has 3 fields",
         "rcheck-csv --no-header -c 9 people.csv", b"a,b,c\n"),
        ("rcheck-csv: people.csv: 3 columns; choose one with -c: 'Name', 'Number', 'Salary'",
         "rcheck-csv people.csv", b"Name,Number,Salary\n"),
        ("rcheck-csv: people.csv: the delimiter may be ',' or ';'; choose it with -d",
         "rcheck-csv -c 1 people.csv", b"a,b;c\n855101/0006,1;2\n"),
        ("rcheck-csv: people.csv: no record ends in the first 64 KiB; choose the delimiter "
         "with -d", "rcheck-csv -c 1 people.csv", b"x" * (70 << 10) + b"\n"),
        ("rcheck-csv: people.csv: row 4 (line 5): quote never closed",
         "rcheck-csv -c 2 people.csv", b'a,num\n1,x\n"y\nz",2\n"w\n'),
        ("rcheck-csv: people.csv: row 2 (line 2): a quote escaped by a backslash, as MariaDB "
         "and MySQL write them: read the file with --backslash",
         "rcheck-csv -c 2 people.csv", b'id,note\n1,"a \\"b\\" c"\n'),
        ("rcheck-csv: people.csv: a database's dump, with \\N for NULL or backslash escapes: "
         "read it with --tsv, or give -d to read it as CSV",
         "rcheck-csv --no-header -c 2 people.csv", b"1\t\\N\n2\tx\n"),
        ("rcheck-csv: people.csv: row 4 (line 5): not valid UTF-16LE",
         "rcheck-csv -c 2 people.csv", utf16_bad),
        ("rcheck-csv: people.csv: UTF-16LE without a byte order mark; convert it to UTF-8 "
         "first: iconv -f UTF-16LE -t UTF-8 people.csv", "rcheck-csv people.csv",
         "num\n855101/0006\n".encode("utf-16-le")),
        ("rcheck-csv: people.csv: 2 rows longer than the header; the first is row 7 (line 7)",
         "rcheck-csv -c 1 people.csv", b"n,x\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2,3\n1,2,3\n"),
        ("rcheck-csv: input file is output file", "rcheck-csv -c 1 people.csv >> people.csv",
         b"n\n1\n"),
        ("rcheck-csv: standard output is closed", "rcheck-csv -c 1 people.csv >&-", b"n\n1\n"),
        ("rcheck-csv: write error: No space left on device",
         "rcheck-csv -c 1 people.csv > /dev/full", b"n\n1\n"),
        ("rcheck-csv: unknown option '--colum' (rcheck-csv --help lists the options)",
         "rcheck-csv --colum num people.csv", b"n\n1\n"),
    ]


def run(cmd, d, env):
    return model.run_bounded(["sh", "-c", cmd], cap=1 << 22, timeout=20, cwd=d, env=env)


def diagnostics(roff, d, env):
    failed = 0
    messages = manual_messages(roff)
    made = []
    for message, cmd, people in scenarios(d):
        target = os.path.join(d, "people.csv")
        if people == "dir":
            os.mkdir(target)
        elif people is not None:
            with open(target, "wb") as f:
                f.write(people)
        made.append(message)
        if "/dev/full" in cmd and not os.path.exists("/dev/full"):
            print("skip %s: there is no /dev/full here" % cmd)
            continue
        _, _, err = run(cmd, d, env)
        if os.path.isdir(target):
            os.rmdir(target)
        elif os.path.exists(target):
            os.remove(target)
        if err.decode("utf-8", "replace") != message + "\n":
            failed += 1
            print("FAIL %s: says %r" % (cmd, err[:300]))
    for m in messages:
        if m not in made:
            failed += 1
            print("FAIL DIAGNOSTICS has %r, which no run made" % m)
    for m in made:
        if m not in messages:
            failed += 1
            print("FAIL %r is not under DIAGNOSTICS" % m)
    if not failed:
        print("ok   DIAGNOSTICS: %d messages, each as a run makes it" % len(messages))
    return failed


def examples(page, d, env):
    """Each "$ command" of EXAMPLES run as written; the lines under it, up
    to the next prompt or blank line, are its output, or for "$ cat F" of
    a file not yet written the file that the rest run on."""
    lines = section(page, "EXAMPLES", "NOTES").splitlines()
    failed = ran = 0
    written = set()
    for k, line in enumerate(lines):
        m = re.match(r"^\s*\$ (.*)$", line)
        if not m:
            continue
        cmd = m.group(1)
        shown = []
        for more in lines[k + 1:]:
            if not more.strip() or more.strip().startswith("$ "):
                break
            shown.append(more.strip())
        cat = re.fullmatch(r"cat (\S+)", cmd)
        if cat and cat.group(1) not in written:
            # A file as Excel saves it in a Czech locale: a byte order mark
            # and CRLF line ends.
            with open(os.path.join(d, cat.group(1)), "wb") as f:
                f.write(BOM + "".join(l + "\r\n" for l in shown).encode())
            continue
        status, out, err = run(cmd, d, env)
        ran += 1
        written.update(re.findall(r">\s*(\S+)", cmd))
        got = out.decode("utf-8", "replace").lstrip("\ufeff").replace("\r\n", "\n")
        got = [l.strip() for l in got.splitlines()]
        if status != 0 or (err and "--summary" not in cmd) or (shown and got != shown):
            failed += 1
            print("FAIL example %r: status %d, %r; wrote %r, the manual shows %r" %
                  (cmd, status, err[:200], got[:8], shown[:8]))
    if not failed:
        print("ok   EXAMPLES: %d commands run as written, their output as shown" % ran)
    return failed


def figures(page, header, d, env):
    failed = 0
    with open(header, encoding="utf-8") as f:
        src = f.read()
    kib = int(re.search(r"look_ahead_bytes = std::size_t\{(\d+)\} << 10", src).group(1))
    records = int(re.search(r"look_ahead_records = (\d+);", src).group(1))
    text = " ".join(page.split())
    said = {int(n) for n in re.findall(r"(\d+) KiB", text)}
    if said != {kib}:
        failed += 1
        print("FAIL the manual gives the look-ahead as %r KiB, the program %d" % (said, kib))
    said = set(int(n) for n in re.findall(r"first (\d+) records", text))
    if said != {records}:
        failed += 1
        print("FAIL the manual gives the look-ahead as %r records, the program %d" %
              (said, records))
    # --born's centuries: each boundary year the manual names, through the
    # program.
    options = " ".join(section(page, "OPTIONS", "EXIT STATUS").split())
    m = re.search(r"years (\d+) to (\d+) are of the 1900s, years (\d+) to (\d+) of the 2000s",
                  options)
    if not m:
        failed += 1
        print("FAIL --born: the manual does not say which years are of which century")
    else:
        nineteen, twenty = (int(m.group(1)), int(m.group(2))), (int(m.group(3)), int(m.group(4)))
        cells, want = [], []
        for years, century in ((nineteen, 1900), (twenty, 2000)):
            for y in years:
                cells.append(entry_of(y))
                want.append("%04d-01-01" % (century + y))
        data = "\n".join(["rc"] + cells) + "\n"
        status, out, _ = run("printf '%s' | rcheck-csv -c rc --born" % data, d, env)
        got = [l.rsplit(",", 1)[-1] for l in out.decode().splitlines()[1:]]
        if got != want:
            failed += 1
            print("FAIL --born: the manual's years give %r, the program %r" % (want, got))
    # Which stream --summary writes to.
    summary = re.search(r"--summary (.*?) --version", options)
    stream = re.search(r"writes to standard (error|output)", summary.group(1)) if summary else None
    status, out, err = run("printf 'rc\\n855101/0006\\n' | rcheck-csv --summary", d, env)
    on = "error" if b"1 row" in err and b"1 row" not in out else "output"
    if not stream or stream.group(1) != on:
        failed += 1
        print("FAIL --summary: the manual says standard %s, the program writes to standard %s"
              % (stream.group(1) if stream else "nothing", on))
    # What \N is, and what a short row gets: the manual's words, and the
    # program doing what they say.
    held = [
        ("\\N alone (NULL) is an empty cell",
         "printf 'id\\t\\\\N\\trc\\n1\\t855101/0006\\tx\\n' | rcheck-csv --tsv -c ''",
         "id\t\\N\trc\tverdict\n1\t855101/0006\tx\tgirl\n"),
        ("gets empty fields up to that width, then its verdict",
         "printf 'a,b,rc\\n1\\n' | rcheck-csv -c rc", "a,b,rc,verdict\n1,,,invalid1\n"),
    ]
    for words, cmd, want in held:
        status, out, err = run(cmd, d, env)
        if words not in text or (status, out.decode()) != (0, want):
            failed += 1
            print("FAIL %r: %s in the manual; %r gives status %d, %r" %
                  (words, "stands" if words in text else "does not stand", cmd, status, out))
    if not failed:
        print("ok   the figures: %d KiB, %d records, --born's years, --summary's stream, "
              "\\N, a short row" % (kib, records))
    return failed


def entry_of(y):
    """A number of year y on 1 January that rcheck's rules pass: nine
    digits for years 20 to 53, else ten digits divisible by 11."""
    if 20 <= y <= 53:
        return "%02d0101/000" % y
    for e in range(10000):
        if int("%02d0101%04d" % (y, e)) % 11 == 0:
            return "%02d0101/%04d" % (y, e)
    raise AssertionError(y)


# Words that carry no meaning of their own in a line of --help.
STOP = set("a an the of or and is it its to as if they had their that in on with by from "
           "this each one any".split())


def stem(w):
    for end in ("es", "ed", "s"):
        if len(w) > 4 and w.endswith(end):
            return w[:-len(end)]
    return w


def words_of(text):
    return {stem(w) for w in re.findall(r"[a-z0-9]+", text.lower().replace("\\t", " tab "))
            if w not in STOP}


def help_lines(binary, page, env):
    """Every word of each --help line that carries meaning stands in its
    option's entry under OPTIONS."""
    status, out, _ = model.run_bounded([binary, "--help"], cap=1 << 16, timeout=10, env=env)
    helps = re.findall(r"^  (-[-\w]+)(?:\[=\w+\])?(?: [A-Z]+)?\s+(.*(?:\n {16,}.*)*)",
                       out.decode(), re.M)
    entries = {}
    current = None
    for line in section(page, "OPTIONS", "EXIT STATUS").splitlines():
        m = re.match(r"^( {5}| {7})(-[-\w]+)", line)
        if m and len(line) - len(line.lstrip()) in (5, 7) and not line.startswith(" " * 8):
            current = m.group(2)
            entries[current] = line[m.end():]
        elif current:
            entries[current] += " " + line
    failed = 0
    for option, text in helps:
        missing = words_of(text) - words_of(entries.get(option, ""))
        if missing:
            failed += 1
            print("FAIL --help says of %s %r; OPTIONS lacks %s" %
                  (option, " ".join(text.split()), sorted(missing)))
    if not failed:
        print("ok   --help: %d lines, each word of them in OPTIONS" % len(helps))
    return failed


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    binary, manpage, header = sys.argv[1:]
    if not shutil.which("groff"):
        print("skip: groff is not installed, the manual is not read")
        return SKIP
    with open(manpage, encoding="utf-8") as f:
        roff = f.read()
    page = render(manpage)
    failed = 0
    with tempfile.TemporaryDirectory() as d:
        bin_dir = os.path.join(d, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(binary), os.path.join(bin_dir, "rcheck-csv"))
        work = os.path.join(d, "work")
        os.mkdir(work)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
        try:
            failed += diagnostics(roff, work, env)
            people_files(work)
            failed += examples(page, work, env)
            failed += figures(page, header, work, env)
            failed += help_lines(binary, page, env)
        except model.Breach as b:
            print("FAIL %s" % b)
            return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
