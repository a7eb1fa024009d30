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
import datetime
import io
import os
import random
import re
import select
import signal
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model  # noqa: E402

csv.field_size_limit(sys.maxsize)
BOM = b"\xef\xbb\xbf"
DELIMITERS = ",;\t"  # found by themselves, the first preferred on a tie
SENTINEL = "SENTINEL"


LOOK_AHEAD = 64 << 10  # bytes in which the delimiter is looked for
LOOK_AHEAD_RECORDS = 100
WORDS_IN_ORDER = [b"boy", b"girl"] + [b"invalid%d" % i for i in range(1, 7)] + \
    [b"invalid6a"] + [b"invalid%d" % i for i in range(7, 14)]


class Refused(Exception):
    """What rcheck-csv must refuse: the message after "rcheck-csv: ", the
    status, and the output written before it."""

    def __init__(self, message, status, written=b""):
        super().__init__(message)
        self.message, self.status, self.written = message, status, written


def records(text, delimiter, tsv=False, backslash=False):
    """(fields, raw text) of each record, as Python's csv module reads the
    text: the raw text is that of the lines it read for the record.  TSV is
    read with a backslash as the escape and quotes as data; --backslash CSV
    with a backslash as the escape and no doubled quotes."""
    taken = []

    def lines():
        for line in io.StringIO(text, newline=""):
            taken.append(line)
            yield line

    if tsv:
        # A CR is a line end only before an LF, where Python's csv module
        # takes every CR for one: a bare one is hidden from it.
        text = bare_crs(text, BARE_CR)
        reader = csv.reader(lines(), delimiter=delimiter, escapechar="\\",
                            quoting=csv.QUOTE_NONE)
    elif backslash:
        reader = csv.reader(lines(), delimiter=delimiter, escapechar="\\",
                            doublequote=False)
    else:
        reader = csv.reader(lines(), delimiter=delimiter)
    done = 0
    for row in reader:
        raw = "".join(taken[done:reader.line_num])
        done = reader.line_num
        if tsv:
            row, raw = [f.replace(BARE_CR, "\r") for f in row], raw.replace(BARE_CR, "\r")
        yield row, raw


BARE_CR = "\ue000"  # no byte read as Latin-1 is this character


def bare_crs(text, by):
    """The text with each CR that is neither escaped nor before an LF
    replaced by by."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            out.append(text[i:i + 2])
            i += 2
            continue
        out.append(by if c == "\r" and text[i + 1:i + 2] != "\n" else c)
        i += 1
    return "".join(out)


def never_closed(text, delimiter, backslash=False):
    """Whether the text ends inside a quoted field: a line after it is
    then taken into that field rather than read as a record."""
    last = None
    for row, _ in records(text + "\n" + SENTINEL + "\n", delimiter, backslash=backslash):
        last = row
    return last != [SENTINEL]


def tsv_fields(body, d):
    """The fields of a TSV record's body with their escapes in place: a
    backslash and the character after it belong to the field."""
    fields, f, i = [], "", 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body):
            f += body[i:i + 2]
            i += 2
            continue
        if body[i] == d:
            fields.append(f)
            f = ""
        else:
            f += body[i]
        i += 1
    return fields + [f]


ESCAPES = {"0": "\0", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v"}


def tsv_value(field):
    """The value that a database's escapes stand for; \\N alone is NULL."""
    if field == "\\N":
        return ""
    out, i = "", 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out += ESCAPES.get(field[i + 1], field[i + 1])
            i += 2
        else:
            out += field[i]
            i += 1
    return out


def label(d):
    return "tab" if d == "\t" else "'%s'" % d


def delimiter_of(window, whole, name, backslash=False):
    """The delimiter under which the first record of the look-ahead window
    splits into the most fields; on a tie, the one under which the records
    after it keep that many, else the one under which the header holds the
    column named; ',' for one column.  A record that a CR ends at the
    window's end is whole."""
    seen = []
    for d in DELIMITERS:
        found = list(records(window, d, backslash=backslash))
        if found and (never_closed(window, d, backslash) or
                      (not whole and not found[-1][1].endswith(("\n", "\r")))):
            found.pop()  # not whole within the window
        rows = [row for row, _ in found if row][:LOOK_AHEAD_RECORDS]
        counts = [len(row) for row in rows]
        first = counts[0] if counts else 0
        named = name is not None and bool(rows) and name in rows[0]
        seen.append((d, first, all(c == first for c in counts), named))
    if not whole and all(first == 0 for _, first, _, _ in seen):
        raise Refused("no record ends in the first 64 KiB; choose the delimiter with -d", 1)
    most = max(first for _, first, _, _ in seen)
    if most <= 1:
        return ","
    tied = [(d, steady, named) for d, first, steady, named in seen if first == most]
    if len(tied) == 1:
        return tied[0][0]
    steady = [d for d, s, _ in tied if s]
    if len(steady) == 1:
        return steady[0]
    named = [d for d, _, n in tied if n]
    if len(named) == 1:
        return named[0]
    raise Refused("the delimiter may be %s; choose it with -d" %
                  " or ".join(label(d) for d, _, _ in tied), 1)


def line_end(raw, tsv=False, escapes=False):
    """The body and the line end of a record's raw text: in TSV a CR alone
    is data, and where a backslash escapes (TSV, --backslash) an escaped
    line end is data."""
    for end in ("\r\n", "\n") if tsv else ("\r\n", "\n", "\r"):
        if raw.endswith(end):
            body = raw[:-len(end)]
            if escapes and (len(body) - len(body.rstrip("\\"))) % 2:
                # An escaped line end is data: of CRLF, the LF alone ends
                # the record.
                return (raw[:-1], "\n") if end == "\r\n" else (raw, "")
            return body, end
    return raw, ""


def official(cell, law, today):
    """The law's verdict on a cell and the date of birth (or None): the
    blanks around it dropped, nine or ten digits with at most one slash,
    after the sixth; a woman's month +50, and in Czech law +20 more for
    either; nine digits 1854-1953, ten digits 1954-2053 and divisible by
    11, or remainder 10 with a last 0 up to 1985."""
    cell = cell.strip(b" \t")
    digits = cell[:6] + cell[7:] if cell[6:7] == b"/" and len(cell) > 7 else cell
    if not re.fullmatch(rb"[0-9]{9,10}", digits):
        return b"format", None
    yy, mm, dd = int(digits[0:2]), int(digits[2:4]), int(digits[4:6])
    offsets = [(0, b"boy"), (50, b"girl")] + ([(20, b"boy"), (70, b"girl")]
                                              if law == "cz" else [])
    word = None
    for offset, w in offsets:
        if offset < mm <= offset + 12:
            word, month = w, mm - offset
    if word is None:
        return b"month", None
    if len(digits) == 9:
        year = (1900 if yy <= 53 else 1800) + yy
    else:
        year = (2000 if yy <= 53 else 1900) + yy
    try:
        born = datetime.date(year, month, dd)
    except ValueError:
        return b"date", None
    if born > today:
        return b"future", None
    if len(digits) == 10:
        n = int(digits)
        if n % 11 and not (int(digits[:9]) % 11 == 10 and digits[9:] == b"0" and year <= 1985):
            return b"checksum", None
    return word, born


OFFICIAL_IN_ORDER = [b"boy", b"girl", b"format", b"month", b"date", b"future", b"checksum"]


def backslashed_quote(raw, d):
    """Whether a record of CSV holds a quoted part closed by a quote right
    after a backslash, with more of its field after it."""
    state, i = "start", 0
    while i < len(raw):
        c = raw[i]
        if state == "start":
            state = "quoted" if c == '"' else "field"
            if state == "field":
                continue
        elif state == "field":
            state = "start" if c == d else "field"
        elif c == '"':
            if raw[i + 1:i + 2] == '"':
                i += 1
            else:
                if raw[i - 1:i] == "\\" and raw[i + 1:i + 2] not in ("", d, "\r", "\n"):
                    return True
                state = "field"
        i += 1
    return False


def looks_like_dump(window):
    """A \\N field alone, or a backslash before a tab or a line end, taking
    a backslash and the byte after it together."""
    i = 0
    while i + 1 < len(window):
        if window[i] != "\\":
            i += 1
            continue
        c = window[i + 1]
        if c in "\t\n\r":
            return True
        if c == "N" and (i == 0 or window[i - 1] in "\t\n") and \
                (i + 2 == len(window) or window[i + 2] in "\t\n\r"):
            return True
        i += 2
    return False


def born_of(entry):
    """YYYY-MM-DD for a number judged boy or girl, else empty: years 0 to
    9 are of the 2000s, the others that pass of the 1900s."""
    out = model.check(entry)
    if out[-1] not in (b"boy", b"girl"):
        return b""
    year, month, day = (int(v) for v in out[-5:-2])
    return b"%04d-%02d-%02d" % (year + (2000 if year < 10 else 1900), month, day)


def appended(v, d, tsv):
    """A field as Python's csv writer writes it: quoted where it holds the
    delimiter (CSV), the delimiter escaped (TSV)."""
    if d not in v:
        return v
    return v.replace(d, b"\\" + d) if tsv else b'"' + v + b'"'


def decoded(data):
    """The data as the bytes that are checked, the encoding it is written
    back in, and how much of it is valid there (None: all)."""
    for mark, name in ((b"\xff\xfe\0\0", "UTF-32LE"), (b"\0\0\xfe\xff", "UTF-32BE")):
        if data.startswith(mark):
            raise Refused("%s; convert it to UTF-8 first: iconv -f %s -t UTF-8 in.csv" %
                          (name, name), 1)
    for mark, codec in ((b"\xff\xfe", "UTF-16LE"), (b"\xfe\xff", "UTF-16BE")):
        if data.startswith(mark):
            try:
                return data[2:].decode(codec).encode("utf-8"), codec, None
            except UnicodeDecodeError as e:
                good = data[2:2 + e.start].decode(codec).encode("utf-8")
                return good, codec, len(good)
    first = data[:LOOK_AHEAD].split(b"\n")[0]
    for step, at, name in ((4, 0, "UTF-32LE"), (4, 3, "UTF-32BE"), (2, 0, "UTF-16LE"),
                           (2, 1, "UTF-16BE")):
        if len(first) >= 2 * step and any(first) and \
                all(b == 0 for i, b in enumerate(first) if i % step != at):
            raise Refused("%s without a byte order mark; convert it to UTF-8 first: "
                          "iconv -f %s -t UTF-8 in.csv" % (name, name), 1)
    # A quarter of the bytes NULs, nine in ten of them at odd (or even)
    # places: UTF-16 whose text is not all ASCII.
    ahead = data[:LOOK_AHEAD]
    even, odd = ahead[0::2].count(0), ahead[1::2].count(0)
    for nuls, others, name in ((even, odd, "UTF-16BE"), (odd, even, "UTF-16LE")):
        if len(ahead) >= 4 and 4 * (even + odd) >= len(ahead) and others * 10 <= nuls:
            raise Refused("%s without a byte order mark; convert it to UTF-8 first: "
                          "iconv -f %s -t UTF-8 in.csv" % (name, name), 1)
    return data, None, None


def expect(data, column=None, header=True, delimiter=None, born=False, slash=False,
           tsv=False, summary=False, backslash=False, official_law=None):
    """What rcheck-csv writes for data, to standard output and to standard
    error; raises Refused where it refuses."""
    today = datetime.date.today()
    data, codec, valid = decoded(data)
    out = []
    if codec:
        out.append(BOM)
        if valid is not None:
            data = data[:valid]
    bom = data.startswith(BOM) and not codec
    if bom:
        out.append(BOM)
        data = data[len(BOM):]
    text = data.decode("latin-1")
    lines = 1
    d = {"\\t": "\t"}.get(delimiter, delimiter)
    sep = re.match(r"sep=([^\"\r\n\x80-\xff])(\r\n|\n|\r|\Z)", text) if not tsv else None
    if sep:
        out.append(sep.group(0).encode("latin-1"))
        text = text[sep.end():]
        d = d or sep.group(1)
        lines += 1
    if not d:
        window = text[:LOOK_AHEAD - (sep.end() if sep else 0)]
        d = "\t" if tsv else delimiter_of(window,
                                          len(data) - (sep.end() if sep else 0) <= LOOK_AHEAD,
                                          column.decode("latin-1") if column and header
                                          else None, backslash)
        if d == "\t" and not tsv and not backslash and looks_like_dump(window):
            raise Refused("a database's dump, with \\N for NULL or backslash escapes: read it "
                          "with --tsv, or give -d to read it as CSV", 1)
    db = d.encode("latin-1")

    def written():
        w = b"".join(out)
        return w.decode("utf-8").encode(codec) if codec else w

    def refuse(message):
        raise Refused(message, 1, written())

    found = list(records(text, d, tsv, backslash))
    unclosed = not tsv and never_closed(text, d, backslash)
    invalid = valid is not None  # the input ends where it stops being valid
    # A CR ends a record of CSV, not of TSV, whatever follows it.
    partial = invalid and (unclosed or not text.endswith(("\n",) if tsv else ("\n", "\r")))
    col, width = None, None
    longer, first_longer = 0, None
    rows, counts, officials, nine, ten = 0, {}, {}, None, 0
    for k, (row, raw) in enumerate(found):
        if (unclosed or partial) and k == len(found) - 1:
            if partial:
                refuse("row %d (line %d): not valid %s" % (k + 1, lines, codec))
            refuse("row %d (line %d): quote never closed" % (k + 1, lines))
        if not tsv and not backslash and backslashed_quote(raw, d):
            refuse("row %d (line %d): a quote escaped by a backslash, as MariaDB and MySQL "
                   "write them: read the file with --backslash" % (k + 1, lines))
        at = lines
        # A CR, an LF or the two together are a line in CSV; in TSV only an
        # LF, since a CR alone is data there.
        lines += raw.count("\n") if tsv else len(io.StringIO(raw, newline="").readlines())
        body, end = line_end(raw, tsv, tsv or backslash)
        fields = tsv_fields(body, d) if tsv and row else row
        assert len(fields) == len(row), (fields, row)
        body, end = body.encode("latin-1"), end.encode("latin-1")
        if not row:  # an empty line: kept as it is
            out.append(body + end)
            continue
        if col is None:
            width = len(row)
            col = column_of(fields, column, header, tsv)
            if header:
                out.append(body + db + appended(b"verdict", db, tsv) +
                           (db + appended(b"official", db, tsv) if official_law else b"") +
                           (db + appended(b"born", db, tsv) if born else b"") + end)
                continue
        elif len(row) > width:
            longer += 1
            first_longer = first_longer or (k + 1, at)
        raw_cell = fields[col - 1] if col <= len(fields) else ""
        cell = (tsv_value(raw_cell) if tsv else row[col - 1] if col <= len(row) else "")
        full = cell.encode("latin-1")
        cell = full[:12]  # rcheck's rules read no more
        digits = len(full) if re.fullmatch(rb"[0-9]+", full) else 0
        if slash and re.fullmatch(rb"[0-9]{9,10}", cell):
            cell = cell[:6] + b"/" + cell[6:]
        word = model.check(cell)[-1]
        rows += 1
        counts.setdefault(word, [0, k + 1, at])[0] += 1
        if digits == 9 and model.check(b"0" + full[:5] + b"/" + full[5:])[-1] in (b"boy", b"girl"):
            nine = nine or [0, k + 1, at]
            nine[0] += 1
        ten += digits == 10
        added = db * (width - len(row)) + db + appended(word, db, tsv)
        if official_law:
            law_word, law_born = official(full, official_law, today)
            officials.setdefault(law_word, [0, k + 1, at])[0] += 1
            added += db + appended(law_word, db, tsv)
        if born:
            date = (law_born.strftime("%Y-%m-%d").encode() if law_born else b"") \
                if official_law else born_of(cell)
            added += db + appended(date, db, tsv)
        out.append(body + added + end)
    if invalid:
        refuse("row %d (line %d): not valid %s" % (len(found) + 1, lines, codec))
    err = b""
    if longer:
        err += ("rcheck-csv: in.csv: %d %s longer than the %s%s row %d (line %d)\n" %
                (longer, "row" if longer == 1 else "rows", "header" if header else "first record",
                 ":" if longer == 1 else "; the first is", *first_longer)).encode()
    if summary:
        w = len(str(rows))
        err += b"%*d %s\n" % (w, rows, b"row" if rows == 1 else b"rows")

        def line(what, n, row, at):
            return b"%*d %s%s row %d (line %d)\n" % (
                w, n, what, b":" if n == 1 else b"; the first is", row, at)
        for word in WORDS_IN_ORDER:
            if word in counts:
                err += line(word, *counts[word])
        for word in OFFICIAL_IN_ORDER:
            if word in officials:
                err += line(b"official " + word, *officials[word])
        if nine and ten:
            err += line(b"of nine digits alone, beside ten-digit ones, that pass with a "
                        b"leading 0 given back: a zero lost?", *nine)
    return written(), err


def column_of(first, column, header, tsv=False):
    """The column counted from 1: the header's field of that name, else the
    number; without -c, the only column."""
    names = [tsv_value(f) if tsv else f for f in first]
    if column is None:
        if len(first) == 1:
            return 1
        raise Refused("%d columns; choose one with -c%s" % (
            len(first), ": " + shown_names(names) if header else ""), 1)
    name = column.decode("latin-1")
    if header and name in names:
        return names.index(name) + 1
    n = int(column) if re.fullmatch(rb"[0-9]+", column) else 0
    if header and not 1 <= n <= len(first):
        raise Refused("no column '%s' in the header; its %d %s %s%s" %
                      (name, len(first), "column is" if len(first) == 1 else "columns are",
                       shown_names(names), cp1250_hint(names, column)), 1)
    if not header and n > len(first):
        raise Refused("no column %d: the first record has %d %s" %
                      (n, len(first), "field" if len(first) == 1 else "fields"), 1)
    return n


def cp1250_hint(names, column):
    """Where the header is not UTF-8 and the name, in cp1250, is one of its
    fields: which number to give."""
    raw = [v.encode("latin-1") for v in names]
    try:
        b"".join(raw).decode("utf-8")
        return ""
    except UnicodeDecodeError:
        pass
    try:
        name = column.decode("utf-8").encode("cp1250")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return ""
    if name not in raw:
        return ""
    k = raw.index(name) + 1
    return "; the header is not UTF-8, and in cp1250 column %d is '%s': give -c %d" % (
        k, column.decode("latin-1"), k)


def shown_names(names):
    """The header's names as a message lists them: each cut to 40
    characters, control bytes as ?, the list to about 200."""
    shown = ""
    for i, v in enumerate(names):
        if len(shown) >= 200:
            shown += ", ..."
            break
        v = re.sub(r"[\x00-\x1f]", "?", v)
        shown += ("" if i == 0 else ", ") + "'" + v[:40] + ("...'" if len(v) > 40 else "'")
    return shown


def argv(binary, column=None, header=True, delimiter=None, born=False, slash=False,
         tsv=False, summary=False, backslash=False, official_law=None):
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
    if tsv:
        a.append("--tsv")
    if backslash:
        a.append("--backslash")
    if official_law:
        a.append({"cz": "--official", "sk": "--official=sk"}[official_law])
    if summary:
        a.append("--summary")
    return a


def compare(binary, name, data, file_name="in.csv", **opts):
    """Runs rcheck-csv on data as a file of its own and compares it with
    the model; returns 0 or 1 failure."""
    try:
        (want, want_err), want_status = expect(data, **opts), 0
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
        print("FAIL %s: %s" % (name, model.first_difference(out, want)[:500]))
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


UNICODE_TEXT = b"\xff\xfe" + "".join(
    r + "\r\n" for r in ["Jméno\tRodné číslo\tPoznámka", "Čeněk Šťastný\t855101/0006\tčíslo",
                          "Eva Malá\t\"205101/000\"\t\"dvě\r\nřádky\"", "Žofie\t300431/123\t"]
).encode("utf-16-le")

MYSQL_DUMP = (b"1\t\"quoted note\t855101/0006\n2\tline\\\nbreak\t205101/000\n3\ttab\\\there\t\\N\n"
              b"4\t\\\\\t300431/123\n5\t\"\t855101/0006\n")

# MariaDB's SELECT ... INTO OUTFILE FIELDS TERMINATED BY ',' ENCLOSED BY '"':
# quotes, backslashes and line breaks escaped by a backslash, NULL as \N.
MARIADB = (b'id,note,rc\n1,"say \\"hi\\", then go",855101/0006\n'
           b'2,"two\\\nlines, \\\\ and a tab\t","205101/000"\n3,\\N,"8551010006"\n'
           b'4,"\\"","855101/0006"\n5,"C:\\\\temp\\\\",\\N\n')
# MariaDB's default dump: tabs, backslash escapes, \N, no header.
MARIADB_DUMP = b"1\tJan\t855101/0006\n2\t\\N\t205101/000\n3\ta\\\tb\t300431/123\n"
# A patient list: children born since 2010, the months with 20 or 70 added,
# remainder-10 numbers, pre-1954 numbers of nine digits, typing errors.
PATIENTS = (b"Pacient;Rodn\xc3\xa9 \xc4\x8d\xc3\xadslo\r\n"
            b"Nov\xc3\xa1k Jan;855101/0006\r\nNov\xc3\xa1kov\xc3\xa1 Ema;155101/0010\r\n"
            b"Dvo\xc5\x99\xc3\xa1k Petr;205101/0005\r\nMal\xc3\xa1 Eva;857101/0008\r\n"
            b"Vesel\xc3\xbd Karel;852101/0003\r\nKr\xc3\xa1l Adam;851231/0060\r\n"
            b"Star\xc3\xbd Josef;205101/000\r\nB\xc3\xadl\xc3\xa1 Marie;451010010\r\n"
            b"Chyba Tom;855101/0007\r\nBudouc\xc3\xad;301231/0001\r\nNikdo;850230/0001\r\n"
            b"Form\xc3\xa1t;85 5101/0006\r\n")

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
    ("cp1250, by its name in UTF-8: refused, the number to give named", CP1250,
     dict(column="Rodné číslo".encode())),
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
    ("the input ends after a quoted cell and a delimiter",
     b'num,b\r\n855101/0006,205101/000\r\n"855101/0006",', dict(column=b"b")),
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
    ("a delimiter tie that nothing decides: refused", b"a,b;c\n855101/0006,1;2\n",
     dict(column=b"1")),
    ("a quoted first record decides the delimiter", b'"a;b";"c,d";e\n855101/0006;1;2\n',
     dict(column=b"1")),
    ("cells that read like verdicts", b"num\nboy\ngirl\ninvalid6a\n", {}),
    # What exports are like.
    ("Excel's Unicode text: UTF-16LE, a BOM, tabs, CRLF, by name", UNICODE_TEXT,
     dict(column="Rodné číslo".encode(), born=True)),
    ("UTF-16BE with its BOM, by number, no line end at the end",
     b"\xfe\xff" + "Jméno;RČ\n\u010cáp;855101/0006\nŘeha;\"205101/000\"".encode("utf-16-be"),
     dict(column=b"2", born=True, summary=True)),
    ("UTF-16LE with a character outside the BMP in a cell",
     b"\xff\xfe" + "a,num\n\U0001F600,855101/0006\n".encode("utf-16-le"), dict(column=b"num")),
    ("UTF-16LE of more than a block, a surrogate pair across the blocks' bound",
     b"\xff\xfe" + ("a,num\n" + "x" * 32760 + "\U0001F600,855101/0006\n" +
                    "\U0001F600\u010d,205101/000\n" * 3000).encode("utf-16-le"),
     dict(column=b"num", summary=True)),
    ("UTF-16LE with a lone surrogate in row 3: refused, the rows before written",
     b"\xff\xfe" + "a\tnum\r\nx\t855101/0006\r\n".encode("utf-16-le") + b"y\x00\x00\xd8\t\x00"
     + "855101/0006\r\n".encode("utf-16-le"), dict(column=b"num")),
    ("UTF-16LE of an odd length: refused", b"\xff\xfe" + "num\n855101/0006\n".encode(
        "utf-16-le") + b"x", dict(column=b"num")),
    ("UTF-16LE without a BOM: refused", "num\n855101/0006\n".encode("utf-16-le"), {}),
    ("UTF-16BE without a BOM: refused", "a;num\r\n".encode("utf-16-be"), {}),
    ("UTF-32LE with its BOM: refused", b"\xff\xfe\0\0" + "num\n".encode("utf-32-le"), {}),
    ("UTF-32BE without a BOM: refused", "num\n1\n".encode("utf-32-be"), {}),
    ("Excel's short rows: trailing empty cells left out, padded to the header",
     b"Jm\xc3\xa9no;RC;Plat;Pozn\xc3\xa1mka\r\nJan;855101/0006;1;x\r\nEva;205101/000\r\n"
     b"Ota\r\n\r\nIva;300431/123;2\r\n", dict(column=b"RC", born=True)),
    ("rows longer than the header: kept whole, counted on standard error",
     b"a,num\n1,855101/0006\n2,205101/000,x\n3,1,y,z\n", dict(column=b"num")),
    ("rows longer than the first record, without a header",
     b"855101/0006\n205101/000,x\n", dict(header=False, column=b"1")),
    ("Excel's sep=; line, by name", b"sep=;\r\nJm\xc3\xa9no;RC;Plat\r\nJan;855101/0006;1,5\r\n",
     dict(column=b"RC")),
    ("a sep=, line after a BOM, then a header whose ';' would win",
     BOM + b"sep=,\na;b;c,num\n1;2;3,855101/0006\n", dict(column=b"num")),
    ("a sep= line alone", b"sep=|", dict(column=b"1")),
    ("a sep= line with -d given: written back, -d splits", b"sep=,\nnum;a\n855101/0006;x\n",
     dict(column=b"num", delimiter=";")),
    ("a tie decided by the rows after the header: names that hold commas",
     "Příjmení, jméno;Rodné číslo;Plat, Kč\r\nNovák, Jan;855101/0006;35000,50\r\n"
     "Malá, Eva;205101/000;28000\r\n".encode(), dict(column="Rodné číslo".encode())),
    ("a tie decided by the rows: no header, a decimal comma in some",
     b"855101/0006;35000,50\n205101/000;28000\n300431/123;1,5\n", dict(header=False, column=b"1")),
    ("a tie that the rows do not decide: refused",
     b"855101/0006;35000,50\n205101/000;28000,10\n", dict(header=False, column=b"1")),
    ("a first line that opens a quote under ',': ';' found", b'Jm\xc3\xa9no;Pozn,"x;RC\n'
     + b"Jan;a,b;855101/0006\n" * 5000, dict(column=b"RC")),
    ("no record ends in the look-ahead: refused", b'a;"' + b"x" * (70 << 10) + b'";num\n',
     dict(column=b"num")),
    ("a long first record that ends within the input, -d given",
     b'a;"' + b"x" * (70 << 10) + b'";num\n1;2;855101/0006\n', dict(column=b"num", delimiter=";")),
    ("appended fields quoted where they hold the delimiter: -d -", b"a-num\nx-855101/0006\n",
     dict(column=b"num", delimiter="-", born=True)),
    ("appended fields quoted where they hold the delimiter: -d i", b"aibi\nxi855101/0006i\n",
     dict(column=b"2", delimiter="i")),
    ("--summary: every verdict word, nine digits beside ten", people(b";", b"\r\n", bom=True),
     dict(column=b"2", summary=True, slash=True)),
    ("--summary on a header alone", b"a,num\n", dict(column=b"num", summary=True)),
    ("a number cell with a doubled quote", b'num,x\n"855101/""0006",1\n"855101/0006""",2\n',
     dict(column=b"num")),
    ("empty lines before the header", b"\n\r\n\nnum,a\r\n855101/0006,x\r\n",
     dict(column=b"num")),
    ("a record of 64 KiB and more between short ones",
     b"a,num\n1,855101/0006\n" + b"x" * (64 << 10) + b",205101/000\n2,300431/123\n" +
     b'"' + b"y" * (200 << 10) + b'",855101/0006\n3,1\n', dict(column=b"num")),
    # Databases' dumps, with --tsv.
    ("--tsv: MySQL's INTO OUTFILE, notes with quotes, escaped tabs and line ends, \\N",
     MYSQL_DUMP, dict(column=b"3", header=False, tsv=True, born=True)),
    ("--tsv: PostgreSQL's COPY with a header, CRLF, escapes in the number cell",
     b"id\tnote\trc\r\n1\t\"a\\tb\t855101/0006\r\n2\t\\N\t\\N\r\n3\tx\\\\\t855101\\/0006\r\n"
     b"4\ty\t855101/0006\\r\r\n5\tz\t\\8\\5\\5\\101/0006\r\n", dict(column=b"rc", tsv=True)),
    ("--tsv: a bare CR is data", b"rc\tx\n855101/0006\ta\rb\n", dict(column=b"rc", tsv=True)),
    ("--tsv: a CR that is data is no line", b"rc\n1\r2\n3\t4\n", dict(column=b"rc", tsv=True)),
    ("--tsv: \\0 in the number cell is NUL, not the digit 0", b"rc\n855101/\\0006\n",
     dict(column=b"rc", tsv=True)),
    ("--tsv: a bare CR at the very end is the last field's", b"id\trc\n1\t855101/0006\r",
     dict(column=b"rc", tsv=True)),
    ("--tsv: a line sep= is a record like another", b"sep=;\nrc\n855101/0006\n",
     dict(column=b"1", tsv=True)),
    ("--tsv: an appended field that holds the delimiter is escaped",
     b"rc-x\n855101/0006-y\n205101/000\n", dict(column=b"1", tsv=True, delimiter="-",
                                             born=True)),
    # MariaDB's exports.
    ("--backslash: MariaDB's INTO OUTFILE, escaped quotes and line breaks, \\N", MARIADB,
     dict(column=b"rc", backslash=True, born=True, summary=True)),
    ("MariaDB's INTO OUTFILE without --backslash: refused at its first escaped quote",
     MARIADB, dict(column=b"rc")),
    ("MariaDB's escaped quote in a later row: the rows before it written",
     b"id,note,rc\n1,x,855101/0006\n2,\"a \\\"b\\\" c\",205101/000\n3,y,1\n", dict(column=b"rc")),
    ("--backslash: an appended field that holds the delimiter is quoted",
     b"n-rc\n1-855101/0006\n2-\"20\\\"5101/000\"\n", dict(column=b"rc", backslash=True,
                                                      delimiter="-", born=True)),
    ("MariaDB's default dump without --tsv: refused", MARIADB_DUMP,
     dict(column=b"3", header=False)),
    ("MariaDB's default dump, -d given: read as CSV", MARIADB_DUMP,
     dict(column=b"3", header=False, delimiter="\\t")),
    ("MariaDB's default dump with --tsv", MARIADB_DUMP, dict(column=b"3", header=False, tsv=True)),
    ("an RFC file whose quoted cells end in a backslash or hold \\N",
     b'id,path,rc\n1,"C:\\temp\\",855101/0006\n2,"\\N",205101/000\n3,"a\\",\\N\n',
     dict(column=b"rc")),
    ("UTF-16LE without a BOM, a Czech header: refused",
     "Jméno\tRodné číslo\r\nČeněk\t855101/0006\r\n".encode("utf-16-le"), {}),
    ("UTF-16BE without a BOM, a Czech header: refused",
     "Příjmení;Rodné číslo\nŘeha;855101/0006\n".encode("utf-16-be"), dict(column=b"2")),
    ("UTF-16LE whose first record is longer than the look-ahead",
     b"\xff\xfe" + ("a," + "x" * 90000 + "\n1,855101/0006\n").encode("utf-16-le"),
     dict(column=b"2")),
    ("UTF-16LE with CR line ends, invalid right after a CR: the row before written",
     b"\xff\xfe" + "a\tnum\rx\t855101/0006\r".encode("utf-16-le") + b"\x00\xd8" +
     "y\t1\r".encode("utf-16-le"), dict(column=b"num")),
    ("a first record that a CR ends at the look-ahead's last byte",
     b"n," + b"x" * ((64 << 10) - 3) + b"\r1,855101/0006\r", dict(column=b"2")),
    ("a tie between ',' and ';' settled by the -c name", b"a,b;rc\n1,2;855101/0006\n",
     dict(column=b"rc")),
    ("no -c on a file of several columns: their names listed", CP1250, {}),
    # The official scheme.
    ("--official: a patient list, --born and --summary", PATIENTS,
     dict(column="Rodné číslo".encode(), official_law="cz", born=True, summary=True)),
    ("--official=sk: the same list in Slovak law", PATIENTS,
     dict(column=b"2", official_law="sk", born=True)),
    ("--official: blanks, quotes and every word", b'rc\n" 855101/0006 "\n\t8551010006\n'
     b"855101/000a\n851301/0001\n850431/0001\n991231/0001\n855101/0007\n\n",
     dict(column=b"rc", official_law="cz", summary=True)),
]


def files(binary):
    failed = 0
    for name, data, opts in FILES:
        failed += compare(binary, name, data, **opts)
        if failed >= 3:  # a binary that hangs fails in a few runs' time
            break
    # The verdicts in the people file are every word there is.
    got = expect(people(b";", b"\r\n", bom=True), column=b"2")[0]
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


def tsv_encode(rng, v, d):
    """The cell as a database dumps it: the delimiter, line ends and the
    backslash escaped, as MySQL does (a backslash before the byte) or as
    PostgreSQL does (a letter); NULL as \\N."""
    if v == b"" and rng.random() < 0.3:
        return b"\\N"
    out = b""
    for c in v:
        c = bytes([c])
        if c in (d, b"\n", b"\r", b"\\", b"\t"):
            letter = {b"\n": b"n", b"\r": b"r", b"\t": b"t"}.get(c)
            out += b"\\" + (letter if letter and rng.random() < 0.5 else c)
        else:
            out += c
    return out


def backslash_encode(rng, v, d):
    """The cell as MariaDB's INTO OUTFILE writes it: enclosed in quotes
    (but NULL, \\N), and the quote, the backslash, the delimiter and a
    line break escaped by a backslash."""
    if v == b"" and rng.random() < 0.3:
        return b"\\N"
    out = b""
    for c in v:
        c = bytes([c])
        out += b"\\" + c if c in (b'"', b"\\", d, b"\n") else c
    return b'"' + out + b'"' if rng.random() < 0.8 else out


def generated_file(rng):
    tsv = rng.random() < 0.15
    backslash = not tsv and rng.random() < 0.1
    d = b"\t" if tsv else rng.choice(DELIMITERS).encode()
    ends = rng.choice([[b"\n"], [b"\r\n"]] if tsv else
                      [[b"\n"], [b"\r\n"], [b"\r"], [b"\n", b"\r\n", b"\r"]])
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
        # Short rows, and now and then a long one.
        n = width if k > 0.15 else rng.randint(0, width + 1)
        row = [field(rng, d) for _ in range(n)]
        if col <= n:
            row[col - 1] = rng.choice([model.entry(rng), rng.choice(NUMBERS),
                                       model.valid(rng).replace(b"/", b"")])
        rows.append(row)
    text = b""
    for r in rows:
        if r is None:
            line = b""
        elif tsv:
            line = d.join(tsv_encode(rng, v, d) for v in r)
        elif backslash:
            line = d.join(backslash_encode(rng, v, d) for v in r)
        else:
            line = d.join(encode(rng, v, d) for v in r)
        if r is not None and len(r) == 1 and r[0] == b"" and line == b"" and not tsv:
            line = b'""'  # a row of one empty cell, as a writer writes it
        text += line + rng.choice(ends)
    if rng.random() < 0.2 and text:
        text = text[:-len(ends[0])] if text.endswith(ends[0]) else text
    opts = dict(column=(b"h%d" % (col - 1) if header and rng.random() < 0.5 else b"%d" % col),
                header=header, born=rng.random() < 0.5, slash=rng.random() < 0.3,
                tsv=tsv, summary=rng.random() < 0.3, backslash=backslash,
                official_law=rng.choice([None, None, "cz", "sk"]))
    if not tsv and rng.random() < 0.1:
        text = b"sep=" + d + rng.choice(ends) + text  # Excel's line
    elif rng.random() < 0.2:
        opts["delimiter"] = "\\t" if d == b"\t" and rng.random() < 0.5 else d.decode()
    try:
        utf16 = rng.random() < 0.15 and text.decode("utf-8")
    except UnicodeDecodeError:
        utf16 = False
    if utf16:
        le = rng.random() < 0.5
        text = (b"\xff\xfe" if le else b"\xfe\xff") + utf16.encode(
            "utf-16-le" if le else "utf-16-be")
    elif rng.random() < 0.2:
        text = BOM + text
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
            ("two columns and no -c", b"a;num\n1;2\n", {}),
            ("a column past the first record, without a header", b"1,855101/0006,x\n",
             dict(column=b"9", header=False)),
            ("--tsv: \\N alone in the header is an empty name", b"id\t\\N\trc\n1\t2\t3\n",
             dict(column=b"N", tsv=True)),
            ("--tsv: the header's escapes undone in the names listed",
             b"a\\vb\tc\\td\t\\N\n1\t2\t3\n", dict(tsv=True)),
            ("an unknown name in a long header: the names cut short",
             b",".join(b"column %d %s" % (k, b"x" * (k * 9)) for k in range(12)) + b"\n",
             dict(column=b"RC"))]:
        failed += compare(binary, name, data, **opts)

    def run(args, data=b"", **kw):
        return model.run_bounded([binary] + args, data, cap=1 << 20, timeout=10, **kw)

    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "people.csv")
        with open(path, "wb") as f:
            f.write(b"num\n855101/0006\n")
        missing = os.path.join(d, "missing.csv")
        long_dir = os.path.join(d, "a folder: of a long name " + "x" * 200)
        os.mkdir(long_dir)
        cases = [
            ("a file that does not exist", [missing], b"",
             1, "rcheck-csv: %s: No such file or directory\n" % missing),
            ("a folder", [d], b"", 1, "rcheck-csv: %s: read error: Is a directory\n" % d),
            ("an unknown option", ["--colum", "num", path], b"", 2,
             "rcheck-csv: unknown option '--colum' (rcheck-csv --help lists the options)\n"),
            ("an unknown option with a value", ["--colum=num", path], b"", 2,
             "rcheck-csv: unknown option '--colum' (rcheck-csv --help lists the options)\n"),
            ("an unknown short option", ["-x", path], b"", 2,
             "rcheck-csv: unknown option '-x' (rcheck-csv --help lists the options)\n"),
            ("two files", [path, path], b"", 2,
             "rcheck-csv: one file at most, not 2 (rcheck-csv --help lists the options)\n"),
            ("-c without its argument", ["-c"], b"", 2,
             "rcheck-csv: option '-c' needs a value (rcheck-csv --help lists the options)\n"),
            ("a backslash as the delimiter of --tsv", ["--tsv", "-d", "\\", path], b"", 2,
             TSV_DELIMITER),
            ("a letter of the dump's escapes as the delimiter of --tsv", ["--tsv", "-d", "n", path],
             b"", 2, TSV_DELIMITER),
            ("'N', of \\N, as the delimiter of --tsv", ["--tsv", "-d", "N", path], b"", 2,
             TSV_DELIMITER),
            ("a backslash as the delimiter of --backslash", ["--backslash", "-d", "\\", path],
             b"", 2, "rcheck-csv: the delimiter is one ASCII character other than a quote, a "
             "backslash or a line end\n"),
            ("--tsv and --backslash", ["--tsv", "--backslash", path], b"", 2,
             "rcheck-csv: --tsv and --backslash are two dialects; give one (rcheck-csv --help "
             "lists the options)\n"),
            ("--official of another country", ["--official=at", path], b"", 2,
             "rcheck-csv: --official takes cz or sk, not 'at' (rcheck-csv --help lists the "
             "options)\n"),
            ("a folder at the end of a long path: the reason whole", [long_dir], b"", 1,
             "rcheck-csv: %s: read error: Is a directory\n" % long_dir),
            ("standard input, UTF-16LE without a BOM", ["-c", "1"], "num\n".encode("utf-16-le"),
             1, "rcheck-csv: standard input: UTF-16LE without a byte order mark; convert it "
             "to UTF-8 first: iconv -f UTF-16LE -t UTF-8\n"),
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
        # A file name that a shell must quote, quoted in the command to run.
        spaced = os.path.join(d, "my file.txt")
        with open(spaced, "wb") as f:
            f.write("num\n855101/0006\n".encode("utf-16-le"))
        status, out, err = run([spaced])
        want = ("rcheck-csv: %s: UTF-16LE without a byte order mark; convert it to UTF-8 "
                "first: iconv -f UTF-16LE -t UTF-8 '%s'\n" % (spaced, spaced)).encode()
        if (status, err) != (1, want):
            failed += 1
            print("FAIL a file name with a blank: status %d, %r" % (status, err))
        # What arrives a byte at a time is read as what arrives at once: a
        # byte order mark, then Excel's sep= line.
        data = BOM + b"sep=;\r\na;num\r\n1;855101/0006\r\n"
        want = expect(data, column=b"num")[0]
        status, out, err = trickled([binary, "-c", "num"], data)
        if (status, out, err) != (0, want, b""):
            failed += 1
            print("FAIL a byte a read: status %d, %r, %r; want %r" % (status, out, err, want))
        # Standard input and "-" are the same input.
        for args in ([], ["-"]):
            status, out, err = run(args, b"num\n855101/0006\n")
            if (status, out, err) != (0, b"num,verdict\n855101/0006,girl\n", b""):
                failed += 1
                print("FAIL standard input as %r: status %d, %r, %r" % (args, status, out, err))
        # --help, on standard output: the usage line, then a line for each
        # option that it names, and for --help.
        status, out, err = run(["--help"])
        named = re.findall(r"\[(-[-\w]+)", USAGE) + ["--help"]
        listed = re.findall(r"^  (-[-\w]+)", out.decode(), re.M)
        if (status, err) != (0, b"") or not out.startswith(USAGE.encode()) or listed != named:
            failed += 1
            print("FAIL --help: status %d, %r, %r; options %r, want %r" %
                  (status, out, err, listed, named))
        # A standard output that is closed is said so, not taken for the
        # input file that would get its descriptor.
        status, out, err = run_closed(binary, path)
        if (status, err) != (1, b"rcheck-csv: standard output is closed\n"):
            failed += 1
            print("FAIL a closed standard output: status %d, %r" % (status, err))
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
        # "> f.csv": the shell has emptied the file, which is then an empty
        # input and an empty output, as cat makes of it.
        emptied = os.path.join(d, "emptied.csv")
        with open(emptied, "wb") as f:
            f.write(b"num\n855101/0006\n")
        with open(emptied, "wb") as same:
            status, _, err = run(["-c", "num", emptied], stdout=same)
        if (status, err, os.path.getsize(emptied)) != (0, b"", 0):
            failed += 1
            print("FAIL the input file emptied as the output: status %d, %r" % (status, err))
        with open(path, "ab") as same:
            status, _, err = run(["-c", "num", path], stdout=same)
        if (status, err) != (1, b"rcheck-csv: input file is output file\n") or \
                os.path.getsize(path) != len(b"num\n855101/0006\n"):
            failed += 1
            print("FAIL the input file as output: status %d, %r" % (status, err))
    print("errors: %d failed" % failed)
    return 1 if failed else 0


USAGE = ("usage: rcheck-csv [-c COLUMN] [-d DELIMITER] [--no-header] [--tsv] [--backslash] "
         "[--official[=sk]] [--born] [--slash] [--summary] [--version] [FILE]\n")
TSV_DELIMITER = ("rcheck-csv: under --tsv, the delimiter is one ASCII character other than a "
                 "quote, a backslash, a line end, a lower-case letter, a digit, '.' or 'N'\n")


def trickled(argv, data):
    """argv with data on a pipe, a byte a write, each after the one before
    has been read; bounded as every run is."""
    r, w = os.pipe()

    def feed():
        try:
            for k in range(len(data)):
                os.write(w, data[k:k + 1])
                # Wait for the byte to be taken: the pipe is empty again.
                for _ in range(2000):
                    if not select.select([r], [], [], 0)[0]:
                        break
                    time.sleep(0.0005)
        except OSError:
            pass
        finally:
            os.close(w)
    t = threading.Thread(target=feed)
    t.start()
    try:
        return model.run_bounded(argv, cap=1 << 20, timeout=20, stdin=r)
    finally:
        t.join()
        os.close(r)


def run_closed(binary, path):
    """rcheck-csv on path with its standard output closed, bounded."""
    return model.run_bounded(["/bin/sh", "-c", 'exec "$0" "$1" >&-', binary, path],
                             cap=1 << 20, timeout=10)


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
