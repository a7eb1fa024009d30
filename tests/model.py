#!/usr/bin/env python3
"""An independent model of rcheck, a generator of mixed inputs, and a
differential check of the real binary against the model.

  model.py --check BINARY [--entries N] [--seed S] [--timeout T]
      runs BINARY on generated inputs and compares its output with the
      model's byte for byte; exit status 1 on the first difference.  Each
      run is killed after T seconds (20), or once it has written more than
      the model's output and a little more
  model.py --generate N [--seed S]
      writes N generated entries, then "end", to standard output
  model.py --expect < input
      writes the model's output for input
"""
import argparse
import ctypes
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile


class Breach(Exception):
    pass


PR_SET_PDEATHSIG = 1


def _bounds(cap):
    """Limits for a child: at most cap bytes to a file, 30 s of CPU, and
    death with its parent, so that nothing outlives a killed test."""
    def set_bounds():
        resource.setrlimit(resource.RLIMIT_FSIZE, (cap, cap))
        resource.setrlimit(resource.RLIMIT_CPU, (30, 30))
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    return set_bounds


def run_bounded(argv, data=b"", cap=16 << 20, timeout=20, stdin=None, stdout=None, **kw):
    """Runs argv on input data in a session of its own, with a deadline of
    timeout seconds and a cap of cap bytes on what it writes to a file;
    returns (status, stdout, stderr), stdout empty where it was given as a
    file of the caller's (as stdin may be, instead of data).  Whatever it started is killed with it.  Raises
    Breach if it passed a bound."""
    with tempfile.TemporaryFile() as i, tempfile.TemporaryFile() as o, \
            tempfile.TemporaryFile() as e:
        i.write(data)
        i.seek(0)
        p = subprocess.Popen(argv, stdin=stdin or i, stdout=stdout or o, stderr=e,
                             start_new_session=True, preexec_fn=_bounds(cap), **kw)
        late = False
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            late = True
        finally:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        o.seek(0)
        e.seek(0)
        out, err = o.read(), e.read(1 << 20)
    breach = ("still running after %g s" % timeout if late else
              "wrote more than %d bytes to a file" % cap if p.returncode == -signal.SIGXFSZ else
              "used up its CPU time" if p.returncode == -signal.SIGXCPU else None)
    if breach:
        raise Breach("%s: %s: killed" % (argv[0], breach))
    return p.returncode, out, err


# The rules' constants, each named once.  An entry is laid out YYMMDD/SSS
# or YYMMDD/SSSS.
SLASH_AT = 6
SHORT_LENGTH = 10  # three serial digits
LONG_LENGTH = 11  # four serial digits
MONTHS = 12
FEMALE_OFFSET = 50  # added to a woman's month
REJECTED_YEARS = range(10, 19 + 1)  # always rejected
NINE_DIGIT_YEARS = range(10, 53 + 1)  # take three serial digits, all others four
LEAP_EVERY = 4
DIVISOR = 11  # of the running value of an entry with four serial digits
LONGEST_MONTH = 31  # days; February has one more in a leap year
FEBRUARY, FEBRUARY_LEAP, FEBRUARY_COMMON = 2, 29, 28
SHORT_MONTHS, SHORT_MONTH_DAYS = (4, 6, 9, 11), 30


def chtoi(b):
    return b - 48 if 48 <= b <= 57 else 10


def check(e):
    """The output lines (without newlines) for one entry."""
    out = [e]
    if len(e) < SHORT_LENGTH:
        return out + [b"invalid1"]
    r = 0
    odd = False
    for i, c in enumerate(e):
        if i == SLASH_AT and c == ord("/"):
            continue
        r *= 10
        if i == SLASH_AT:
            return out + [b"invalid2"]
        if c == ord("/"):
            return out + [b"invalid3"]
        if i >= LONG_LENGTH:
            return out + [b"invalid4"]
        d = chtoi(c)
        odd = odd or d == 10
        out.append(b"%d %d %c" % (r, d, c))
        r += d
        out.append(b"%d %d %c" % (r, d, c))
    year = 10 * chtoi(e[0]) + chtoi(e[1])
    month = 10 * chtoi(e[2]) + chtoi(e[3])
    day = 10 * chtoi(e[4]) + chtoi(e[5])
    female = month > MONTHS
    if female:
        month -= FEMALE_OFFSET
    out += [b"%d" % v for v in (r, year, month, day, int(female))]
    n = len(e)
    nine_digit = year in NINE_DIGIT_YEARS
    leap = year % LEAP_EVERY == 0
    if year in REJECTED_YEARS:
        w = "invalid5"
    elif nine_digit and n > SHORT_LENGTH:
        w = "invalid6"
    elif not nine_digit and n <= SHORT_LENGTH:
        w = "invalid6a"
    elif not 1 <= month <= MONTHS:
        w = "invalid7"
    elif not 1 <= day <= LONGEST_MONTH:
        w = "invalid8"
    elif month == FEBRUARY and leap and day > FEBRUARY_LEAP:
        w = "invalid9"
    elif month == FEBRUARY and not leap and day > FEBRUARY_COMMON:
        w = "invalid10"
    elif month in SHORT_MONTHS and day > SHORT_MONTH_DAYS:
        w = "invalid11"
    elif n == LONG_LENGTH and r % DIVISOR != 0:
        w = "invalid12"
    elif odd:
        w = "invalid13"
    else:
        w = "girl" if female else "boy"
    return out + [w.encode()]


def lines(data):
    """The lines of an input, without their newlines; a last line without
    one is still a line."""
    found = data.split(b"\n")
    if found[-1] == b"":
        found.pop()  # a final newline ends the last line, it starts none
    return found


def expect(data):
    """The whole output for the whole input."""
    out = []
    for line in lines(data):
        if line == b"end":
            break
        out += check(line)
    return b"".join(l + b"\n" for l in out)


def column_verdict(line):
    """The verdict that examples/verdicts gives a line of a column: rcheck's
    for the line as an entry, one carriage return dropped from its end."""
    if line.endswith(b"\r"):
        line = line[:-1]
    return check(line)[-1]


def column_verdicts(data):
    """What examples/verdicts writes for the whole input: a verdict a line."""
    return b"".join(column_verdict(l) + b"\n" for l in lines(data))


def valid(rng):
    """A number that passes every rule, or nearly."""
    # A year before the nine-digit ones, a nine-digit one that is not
    # rejected, or one after them.
    year = rng.choice([rng.randint(0, NINE_DIGIT_YEARS[0] - 1),
                       rng.randint(REJECTED_YEARS[-1] + 1, NINE_DIGIT_YEARS[-1]),
                       rng.randint(NINE_DIGIT_YEARS[-1] + 1, 99)])
    month = rng.randint(1, MONTHS) + rng.choice([0, FEMALE_OFFSET])
    day = rng.randint(1, LONGEST_MONTH)
    head = b"%02d%02d%02d" % (year, month, day)
    if year in NINE_DIGIT_YEARS:
        return head + b"/%03d" % rng.randint(0, 999)
    serial = rng.randint(0, 9999)
    if rng.random() < 0.8:  # make the ten digits divisible by 11
        serial -= int(head + b"%04d" % serial) % DIVISOR
        serial = serial if serial >= 0 else serial + DIVISOR
    return head + b"/%04d" % serial


JUNK = b"0123456789//////\r\t \x00\x7f\x80\xc3\xa1\xffaZ-+.end"


def entry(rng):
    k = rng.random()
    if k < 0.35:
        return valid(rng)
    e = bytearray(valid(rng))
    if k < 0.75:  # a few mutations
        for _ in range(rng.randint(1, 3)):
            op = rng.randint(0, 3)
            i = rng.randint(0, len(e))
            b = rng.choice(JUNK)
            if op == 0 and i < len(e):
                e[i] = b
            elif op == 1:
                e.insert(i, b)
            elif op == 2 and i < len(e):
                del e[i]
            else:
                e.append(b)
        return bytes(e).replace(b"\n", b"")
    if k < 0.85:
        return bytes(e) + b"\r"
    if k < 0.9:
        return rng.choice([b"", b"end ", b" end", b"END", b"End", b"end\r", b"en", b"endend"])
    return bytes(rng.choice(JUNK) for _ in range(rng.randint(0, 24)))


def generate(n, seed):
    rng = random.Random(seed)
    return b"".join(entry(rng) + b"\n" for _ in range(n))


def first_difference(got, want):
    g, w = got.split(b"\n"), want.split(b"\n")
    for i, (x, y) in enumerate(zip(g, w)):
        if x != y:
            return "line %d: got %r, want %r" % (i + 1, x, y)
    return "got %d lines, want %d" % (len(g), len(w))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check")
    ap.add_argument("--generate", type=int)
    ap.add_argument("--expect", action="store_true")
    ap.add_argument("--entries", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=20)
    args = ap.parse_args()
    if args.generate is not None:
        sys.stdout.buffer.write(generate(args.generate, args.seed) + b"end\n")
        return 0
    if args.expect:
        sys.stdout.buffer.write(expect(sys.stdin.buffer.read()))
        return 0
    if not args.check:
        ap.error("nothing to do")
    body = generate(args.entries, args.seed)
    inputs = {
        "ended by end, lines after it": body + b"end\n855101/1234\n",
        "no end": body,
        "no end, no final newline": body + b"200101/000",
        "end without newline": body + b"end",
    }
    failed = 0
    for name, data in inputs.items():
        want = expect(data)
        try:
            rc, out, err = run_bounded([args.check], data,
                                       cap=len(want) + 4096, timeout=args.timeout)
        except Breach as b:
            failed += 1
            print("FAIL %s: %s" % (name, b))
            continue
        if rc != 0 or err or out != want:
            failed += 1
            print("FAIL %s: status %d, stderr %r, %s" %
                  (name, rc, err[:200], first_difference(out, want)))
        else:
            print("ok   %s: %d bytes out" % (name, len(out)))
    print("%d passed, %d failed" % (len(inputs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
