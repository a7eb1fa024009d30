#!/usr/bin/env python3
"""A model of rcheck-csv on Python's csv module, and rcheck-csv held
against it on hostile CSV files, on generated ones and on each error.

  csv_model.py files BINARY
      the hostile files: Czech Excel's, quotes everywhere, line breaks in
      quotes, cp1250, short rows, an empty file, a header alone, every
      verdict word among the cells, each option
  csv_model.py generated BINARY [--files N] [--seed S]
      N generated files (300), each with options drawn at random
  csv_model.py errors BINARY
      each error: its one line on standard error, its status, and what is
      written before it

Every run is bounded (model.run_bounded); a difference is shown at its
first line.  The model takes records and their values from Python's csv
module, reading the bytes as Latin-1 so that each byte is one character,
and where each record's bytes lie from the lines that the module has read
for it; verdicts come from model.py, the model of rcheck.
"""
import argparse
import csv
import io
import os
import random
import re
import signal
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

csv.field_size_limit(sys.maxsize)
BOM = b"\xef\xbb\xbf"
DELIMITERS = ",;\t"  # found by themselves, the first preferred on a tie
SENTINEL = "SENTINEL"


class Refused(Exception):
    """What rcheck-csv must refuse: the message after "rcheck-csv: ", the
    status, and the output written before it."""

    def __init__(self, message, status, written=b""):
        super().__init__(message)
        self.message, self.status, self.written = message, status, written


def records(text, delimiter):
    """(fields, raw text) of each record, as Python's csv module reads the
    text: the raw text is that of the lines it read for the record."""
    taken = []

    def lines():
        for line in io.StringIO(text, newline=""):
            taken.append(line)
            yield line

    reader = csv.reader(lines(), delimiter=delimiter)
    done = 0
    for row in reader:
        yield row, "".join(taken[done:reader.line_num])
        done = reader.line_num


def never_closed(text, delimiter):
    """Whether the text ends inside a quoted field: a line after it is
    then taken into that field rather than read as a record."""
    last = None
    for row, _ in records(text + "\n" + SENTINEL + "\n", delimiter):
        last = row
    return last != [SENTINEL]


def delimiter_of(text):
    """The delimiter that splits the first record that is no empty line
    into the most fields."""
    counts = []
    for d in DELIMITERS:
        first = next((row for row, _ in records(text, d) if row), [])
        counts.append(len(first))
    return DELIMITERS[counts.index(max(counts))]


def line_end(raw):
    for end in ("\r\n", "\n", "\r"):
        if raw.endswith(end):
            return raw[:-len(end)], end
    return raw, ""


def born_of(entry):
    """YYYY-MM-DD for a number judged boy or girl, else empty: years 0 to
    9 are of the 2000s, the others that pass of the 1900s."""
    out = model.check(entry)
    if out[-1] not in (b"boy", b"girl"):
        return b""
    year, month, day = (int(v) for v in out[-5:-2])
    return b"%04d-%02d-%02d" % (year + (2000 if year < 10 else 1900), month, day)


def expect(data, column=None, header=True, delimiter=None, born=False, slash=False):
    """What rcheck-csv writes for data; raises Refused where it refuses."""
    bom = data.startswith(BOM)
    text = (data[len(BOM):] if bom else data).decode("latin-1")
    d = {"\\t": "\t"}.get(delimiter, delimiter) or delimiter_of(text)
    unclosed = never_closed(text, d)
    found = list(records(text, d))
    out = [BOM] if bom else []
    col = None
    lines = 1
    for k, (row, raw) in enumerate(found):
        if unclosed and k == len(found) - 1:
            raise Refused("row %d (line %d): quote never closed" % (k + 1, lines),
                          1, b"".join(out))
        lines += len(io.StringIO(raw, newline="").readlines())
        body, end = line_end(raw)
        body, end = body.encode("latin-1"), end.encode("latin-1")
        if not row:  # an empty line: kept as it is
            out.append(body + end)
            continue
        if col is None:
            col = column_of(row, column, header)
            if header:
                out.append(body + d.encode() + b"verdict" +
                           (d.encode() + b"born" if born else b"") + end)
                continue
        cell = row[col - 1].encode("latin-1") if col <= len(row) else b""
        if slash and re.fullmatch(rb"[0-9]{9,10}", cell):
            cell = cell[:6] + b"/" + cell[6:]
        added = d.encode() + model.check(cell)[-1]
        if born:
            added += d.encode() + born_of(cell)
        out.append(body + added + end)
    return b"".join(out)


def column_of(first, column, header):
    """The column counted from 1: the header's field of that name, else the
    number; without -c, the only column."""
    if column is None:
        if len(first) == 1:
            return 1
        raise Refused("%d columns; choose one with -c" % len(first), 1)
    name = column.decode("latin-1")
    if header and name in first:
        return first.index(name) + 1
    n = int(column) if re.fullmatch(rb"[0-9]+", column) else 0
    if header and not 1 <= n <= len(first):
        raise Refused("no column '%s' in the header" % name, 1)
    return n


def argv(binary, column=None, header=True, delimiter=None, born=False, slash=False):
    a = [binary]
    if column is not None:
        a += [b"-c", column]
    if delimiter:
        a += ["-d", delimiter]
    if not header:
        a.append("--no-header")
    if born:
        a.append("--born")
    if slash:
        a.append("--slash")
    return a


def compare(binary, name, data, file_name="in.csv", **opts):
    """Runs rcheck-csv on data as a file of its own and compares it with
    the model; returns 0 or 1 failure."""
    try:
        want, want_err, want_status = expect(data, **opts), b"", 0
    except Refused as r:
        want, want_status = r.written, r.status
        want_err = ("rcheck-csv: %s: %s\n" % (file_name, r.message)).encode("latin-1")
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, file_name), "wb") as f:
            f.write(data)
        try:
            status, out, err = model.run_bounded(
                argv(binary, **opts) + [file_name], cap=len(want) + (1 << 16), timeout=10, cwd=d)
        except model.Breach as b:
            print("FAIL %s: %s" % (name, b))
            return 1
    if (status, err) != (want_status, want_err):
        print("FAIL %s: status %d, %r; want status %d, %r" %
              (name, status, err[:300], want_status, want_err))
        return 1
    if out != want:
        print("FAIL %s: %s" % (name, model.first_difference(out, want)))
        return 1
    return 0


# Every verdict word, from model.py's own table of cases: a cell that gets
# each one.
NUMBERS = [b"855101/0006", b"205101/000", b"", b"end", b"8551010006", b"12/4567890",
           b"855101/12/4", b"855101/12345", b"150101/1234", b"300101/1234", b"550101/123",
           b"201301/123", b"300132/123", b"480230/123", b"490229/123", b"300431/123",
           b"855101/1234", b"200101/abc", b"200101/000", b"480229/123", b"050101/0005",
           b"boy", b"girl", b"invalid6a", b"855101/0006\r", b" 855101/0006", b"END",
           b"0101010009", b"010101000", b"981108/857"]
WORDS = {model.check(n)[-1] for n in NUMBERS}
assert WORDS >= {b"boy", b"girl", b"invalid6a", b"invalid13"} | \
    {b"invalid%d" % i for i in range(1, 13)}, WORDS


def quoted(v):
    return b'"' + v.replace(b'"', b'""') + b'"'


def people(delim, end, quote_all=False, bom=False, last_end=True):
    """The people file: a name, the number in the middle, a salary with a
    decimal comma, and notes, one row for each of NUMBERS."""
    q = quoted if quote_all else (lambda v: quoted(v) if re.search(
        rb'[%s"\r\n]' % re.escape(delim), v) else v)
    rows = [[b"Jm\xc3\xa9no", b"Rodn\xc3\xa9 \xc4\x8d\xc3\xadslo", b"Plat", b"Pozn\xc3\xa1mka"]]
    for k, n in enumerate(NUMBERS):
        rows.append([b"Jan %d" % k, n, b"%d,50" % (1000 + k),
                     [b"", b"a; b, c", b'said "hi"', b"two\nlines", b"cr\r\nlf"][k % 5]])
    text = end.join(delim.join(q(v) for v in r) for r in rows) + (end if last_end else b"")
    return (BOM if bom else b"") + text


CP1250 = (b"Jm\xe9no,Rodn\xe9 \xe8\xedslo\r\n\x8aimon,855101/0006\r\n\x8e\xe1k,205101/000\r\n"
          b"\x9di\xbe,\"300431/123\"\r\n")

FILES = [
    # (name, data, options)
    ("Czech Excel: ';', CRLF, a BOM, a decimal comma, by name",
     people(b";", b"\r\n", bom=True), dict(column="Rodné číslo".encode())),
    ("Czech Excel, found by number, --born", people(b";", b"\r\n", bom=True),
     dict(column=b"2", born=True)),
    ("',' and LF, every cell quoted", people(b",", b"\n", quote_all=True), dict(column=b"2")),
    ("tabs, CR line ends, no line end at the end", people(b"\t", b"\r", last_end=False),
     dict(column="Rodné číslo".encode(), born=True)),
    ("';' forced where ',' would be found", b"a;b,c,d\n1;855101/0006,x,y\n",
     dict(column=b"2", delimiter=";")),
    ("a tab forced as \\t", b"a\tb\n1\t855101/0006\n", dict(column=b"b", delimiter="\\t")),
    ("cp1250, by number", CP1250, dict(column=b"2", born=True)),
    ("cp1250, by its name in cp1250", CP1250, dict(column=b"Rodn\xe9 \xe8\xedslo")),
    ("quoted delimiters and doubled quotes", b'n,x,num\n"a,b","say ""end""",855101/0006\n'
     b'"c;d",",",205101/000\n', dict(column=b"num")),
    ("line breaks inside quotes, in the number cell too",
     b'note,num\r\n"one\r\ntwo",855101/0006\r\nx,"855101/\n0006"\r\n"a\nb","205101/000"\n',
     dict(column=b"num", born=True)),
    ("bytes after a closing quote, a quote inside a field", b'num,x\n"8551"01/0006,ab"c\n'
     b'"205101/000"x,"q"\n', dict(column=b"1")),
    ("short rows and empty lines", b"a,b,num\n1,2,855101/0006\n1\n\n1,2\r\n\r\n,,\n",
     dict(column=b"num")),
    ("NUL and bytes above 127 in cells", b"a,num\n\x00,855101/0006\n\xff,20010\x00/000\n",
     dict(column=b"2")),
    ("an empty file", b"", dict(column=b"num")),
    ("an empty file without -c", b"", {}),
    ("a BOM alone", BOM, dict(column=b"1")),
    ("a header alone", b"a,num\r\n", dict(column=b"num", born=True)),
    ("a header alone, no line end", BOM + b"a;num", dict(column=b"num")),
    ("one column, no -c", b"num\n855101/0006\nend\n\n205101/000", {}),
    ("--no-header", b"855101/0006,x\nend,y\n", dict(column=b"1", header=False)),
    ("--no-header, one column, no -c", b"855101/0006\r\n,\r\n", dict(header=False)),
    ("--no-header, a column past every row", b"a,b\nc\n", dict(column=b"7", header=False)),
    ("--slash: nine or ten digits and nothing else",
     b"num\n8551010006\n200101000\n855101000\n85510100066\n85510100\n855101000a\n"
     b"\"8551010006\"\n 8551010006\n", dict(column=b"num", slash=True, born=True)),
    ("a name that is also a number", b"2,1\n855101/0006,205101/000\n", dict(column=b"1")),
    ("a header named verdict already", b"verdict,num\nx,855101/0006\n",
     dict(column=b"num")),
    ("a quoted header name with a BOM before it", BOM + b'"num",x\n855101/0006,1\n',
     dict(column=b"num")),
    ("a delimiter tie: ',' preferred", b"a,b;c\n855101/0006,1;2\n", dict(column=b"1")),
    ("a quoted first record decides the delimiter", b'"a;b";"c,d";e\n855101/0006;1;2\n',
     dict(column=b"1")),
    ("cells that read like verdicts", b"num\nboy\ngirl\ninvalid6a\n", {}),
]


def files(binary):
    failed = 0
    for name, data, opts in FILES:
        failed += compare(binary, name, data, **opts)
        if failed >= 3:  # a binary that hangs fails in a few runs' time
            break
    # The verdicts in the people file are every word there is.
    got = expect(people(b";", b"\r\n", bom=True), column=b"2")
    seen = {l.rsplit(b";", 1)[-1] for l in got.split(b"\r\n")[1:] if b";" in l}
    if not WORDS <= seen:
        failed += 1
        print("FAIL the people file lacks %r" % (WORDS - seen))
    print("%d files, %d failed" % (len(FILES), failed))
    return 1 if failed else 0


def field(rng, d):
    """A cell other than the number: blanks, delimiters, quotes, line
    breaks, UTF-8, cp1250 and NUL among its bytes."""
    pool = [b"", b"Jan", b"a b", b"1234,50", b"x;y", b"t\tt", b'q"q', b"\r\n", b"\n", b"\r",
            b"\xc3\xa9", b"\xe8", b"\x00", b"end", b"boy", b'""', b" "]
    return b"".join(rng.choice(pool) for _ in range(rng.randint(0, 3)))


def encode(rng, v, d):
    """The cell as a CSV writer would write it: quoted where it must be,
    and at random where it need not be."""
    if re.search(rb'[%s"\r\n]' % re.escape(d), v) or v.startswith(b'"') or rng.random() < 0.2:
        return quoted(v)
    return v


def generated_file(rng):
    d = rng.choice(DELIMITERS).encode()
    ends = rng.choice([[b"\n"], [b"\r\n"], [b"\r"], [b"\n", b"\r\n", b"\r"]])
    width = rng.randint(1, 5)
    col = rng.randint(1, width)
    header = rng.random() < 0.8
    rows = []
    if header:
        rows.append([b"h%d" % i for i in range(width)])
    for _ in range(rng.randint(0, 40)):
        k = rng.random()
        if k < 0.05:
            rows.append(None)  # an empty line
            continue
        n = width if k > 0.15 else rng.randint(0, width)
        row = [field(rng, d) for _ in range(n)]
        if col <= n:
            row[col - 1] = rng.choice([model.entry(rng), rng.choice(NUMBERS),
                                       model.valid(rng).replace(b"/", b"")])
        rows.append(row)
    text = b""
    for r in rows:
        line = b"" if r is None else d.join(encode(rng, v, d) for v in r)
        if r is not None and len(r) == 1 and r[0] == b"" and line == b"":
            line = b'""'  # a row of one empty cell, as a writer writes it
        text += line + rng.choice(ends)
    if rng.random() < 0.2 and text:
        text = text[:-len(ends[0])] if text.endswith(ends[0]) else text
    if rng.random() < 0.2:
        text = BOM + text
    opts = dict(column=(b"h%d" % (col - 1) if header and rng.random() < 0.5 else b"%d" % col),
                header=header, born=rng.random() < 0.5, slash=rng.random() < 0.3)
    if rng.random() < 0.2:
        opts["delimiter"] = d.decode()
    return text, opts


def generated(binary, n, seed):
    rng = random.Random(seed)
    failed = 0
    for k in range(n):
        data, opts = generated_file(rng)
        failed += compare(binary, "generated file %d (seed %d), %r" % (k, seed, opts), data, **opts)
        if failed >= 3:
            break
    print("%d generated files, %d failed" % (k + 1, failed))
    return 1 if failed else 0


def errors(binary):
    failed = 0
    bad = b"a,num\n1,855101/0006\n2,205101/000\n3,\"300101/123\n4,x\n"
    # The refusals of the model, each as the binary gives it.
    for name, data, opts in [
            ("an unknown column", b"a,num\n1,855101/0006\n", dict(column=b"Num")),
            ("a column number past the header", b"a,num\n1,855101/0006\n", dict(column=b"3")),
            ("a quote never closed, on the fourth row", bad, dict(column=b"num")),
            ("a quote never closed in the header", b'a,"num\n1,2\n', dict(column=b"num")),
            ("a quote never closed after CRLF rows and a CRLF inside quotes",
             b'a,num\r\n"x\r\ny",855101/0006\r\n1,"2', dict(column=b"num")),
            ("a quote never closed after a BOM and an empty line",
             BOM + b'num\r\n\r\n"855101/0006', dict(column=b"num")),
            ("two columns and no -c", b"a;num\n1;2\n", {})]:
        failed += compare(binary, name, data, **opts)

    def run(args, data=b"", **kw):
        return model.run_bounded([binary] + args, data, cap=1 << 20, timeout=10, **kw)

    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "people.csv")
        with open(path, "wb") as f:
            f.write(b"num\n855101/0006\n")
        missing = os.path.join(d, "missing.csv")
        cases = [
            ("a file that does not exist", [missing], b"",
             1, "rcheck-csv: %s: No such file or directory\n" % missing),
            ("a folder", [d], b"", 1, "rcheck-csv: %s: read error: Is a directory\n" % d),
            ("an unknown option", ["--colum", "num", path], b"", 2, USAGE),
            ("two files", [path, path], b"", 2, USAGE),
            ("-c without its argument", ["-c"], b"", 2, USAGE),
            ("a delimiter of two bytes", ["-d", ";;", path], b"", 2,
             "rcheck-csv: the delimiter is one ASCII character other than a quote or a "
             "line end\n"),
            ("a quote as the delimiter", ["-d", '"', path], b"", 2,
             "rcheck-csv: the delimiter is one ASCII character other than a quote or a "
             "line end\n"),
            ("a name without a header", ["--no-header", "-c", "num", path], b"", 2,
             "rcheck-csv: without a header, the column is a number counted from 1\n"),
            ("standard input, a quote never closed", ["-c", "1"], b'"x\n', 1,
             "rcheck-csv: standard input: row 1 (line 1): quote never closed\n"),
        ]
        for name, args, data, want_status, want_err in cases:
            status, out, err = run(args, data)
            if (status, err, out) != (want_status, want_err.encode(), b""):
                failed += 1
                print("FAIL %s: status %d, %r, %d bytes out; want status %d, %r" %
                      (name, status, err, len(out), want_status, want_err))
        # Standard input and "-" are the same input.
        for args in ([], ["-"]):
            status, out, err = run(args, b"num\n855101/0006\n")
            if (status, out, err) != (0, b"num,verdict\n855101/0006,girl\n", b""):
                failed += 1
                print("FAIL standard input as %r: status %d, %r, %r" % (args, status, out, err))
        # --help, on standard output.
        status, out, err = run(["--help"])
        if (status, out, err) != (0, USAGE.encode(), b""):
            failed += 1
            print("FAIL --help: status %d, %r, %r" % (status, out, err))
        # A full device, and the input file as the output.
        if os.path.exists("/dev/full"):
            with open("/dev/full", "wb") as full:
                status, _, err = run([path], stdout=full)
            if (status, err) != (1, b"rcheck-csv: write error: No space left on device\n"):
                failed += 1
                print("FAIL a full device: status %d, %r" % (status, err))
        # A reader that goes away ends the run silently, as SIGPIPE does.
        r, w = os.pipe()
        os.close(r)
        big = os.path.join(d, "big.csv")
        with open(big, "wb") as f:
            f.write(b"num\n" + b"855101/0006\n" * 100000)
        status, _, err = run([big], stdout=w)
        os.close(w)
        if (status, err) != (-signal.SIGPIPE, b""):
            failed += 1
            print("FAIL a reader gone away: status %d, %r" % (status, err))
        with open(path, "ab") as same:
            status, _, err = run(["-c", "num", path], stdout=same)
        if (status, err) != (1, b"rcheck-csv: input file is output file\n") or \
                os.path.getsize(path) != len(b"num\n855101/0006\n"):
            failed += 1
            print("FAIL the input file as output: status %d, %r" % (status, err))
    print("errors: %d failed" % failed)
    return 1 if failed else 0


USAGE = ("usage: rcheck-csv [-c COLUMN] [-d DELIMITER] [--no-header] [--born] [--slash] "
         "[FILE]\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["files", "generated", "errors"])
    ap.add_argument("binary")
    ap.add_argument("--files", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    if args.what == "files":
        return files(binary)
    if args.what == "generated":
        return generated(binary, args.files, args.seed)
    return errors(binary)


if __name__ == "__main__":
    sys.exit(main())
