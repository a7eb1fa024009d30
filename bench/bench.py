#!/usr/bin/env python3
"""Measures rcheck and prints figures; it never fails on a time, only when
rcheck's output is wrong.

  bench.py BUILD_DIR [--entries N] [--runs R]

Throughput: rcheck on a generated mixed corpus, to /dev/null, beside a floor
program that writes the same output lines with one write(2) each and
computes nothing; examples/verdicts, the column recipe, on the same
corpus; and rcheck-csv on a CSV file whose cells are the corpus's entries,
beside rcheck on those entries; rcheck-csv on a million rows of a Czech
Excel file, from a file and from a pipe, beside cat and a peer on Rust's
csv crate, its instructions under callgrind and its memory.  Start-up:
rcheck on the single line "end" beside a static program that does
nothing.  Memory: peak resident size for one entry, for
the whole corpus, and for one 100 MiB line, and the address space (what
ulimit -v limits) that the long line needs.  Times are medians of
alternating runs, every run on the same CPU; the Czech Excel file's are
given as the fastest too.
"""
import argparse
import os
import platform
import re
import resource
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import model  # noqa: E402
import csv_model  # noqa: E402


# Every program measured runs on one CPU, the same for all: on a VM the
# CPUs can run at different speeds for a while (a neighbour on one's core
# takes half of it), and programs set side by side are to meet the same.
CPU = max(os.sched_getaffinity(0))


def spawn(build, runs, stdin, *prog, feed=None):
    """[(wall ns, max rss KiB, cpu ns)] for runs runs of prog, its input
    from the file stdin or, with feed, from a pipe that cat fills with the
    file feed."""
    cat = subprocess.Popen(["cat", feed], stdout=subprocess.PIPE) if feed else None
    out = subprocess.run([os.path.join(build, "bench", "spawn"), str(runs),
                          "-" if feed else stdin, *prog],
                         stdin=cat.stdout if cat else None,
                         preexec_fn=lambda: os.sched_setaffinity(0, {CPU}),
                         check=True, capture_output=True, text=True).stdout
    if cat:
        cat.stdout.close()
        cat.wait()
    return [tuple(int(x) for x in line.split()) for line in out.splitlines()]


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s %s; every run on CPU %d" % (
        cpu, os.cpu_count() or 0, platform.system(), platform.release(), CPU)


def static(binary):
    """Whether binary was linked without a program interpreter."""
    with open(binary, "rb") as f:
        return b".interp" not in f.read()


def needs(binary, path, hi):
    """The least address space, in MiB, under which binary gets through the
    input at path; hi MiB is enough."""
    def ok(mib):
        lim = mib << 20

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (lim, lim))
        with open(path, "rb") as i:
            return subprocess.run([binary], stdin=i, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, preexec_fn=limit).returncode == 0
    lo = 0
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if ok(mid):
            hi = mid
        else:
            lo = mid
    return hi


def checked_table(build, path, rows, what):
    """Writes rows as a Czech Excel file at path and checks rcheck-csv on
    it against its model; returns rcheck-csv's command line for it."""
    with open(path, "wb") as f:
        f.write(csv_model.BOM + b"".join(r + b"\r\n" for r in rows))
    argv = [os.path.join(build, "rcheck-csv"), "-c", "2", path]
    got = subprocess.run(argv, capture_output=True, check=True).stdout
    with open(path, "rb") as f:
        if got != csv_model.expect(f.read(), column=b"2")[0]:
            sys.exit("rcheck-csv differs from its model on %s" % what)
    return argv


def rust_peer(build):
    """The peer on Rust's csv crate, built by cargo from Debian's packaged
    crates with no network; None, and a line that says why, where it
    cannot be."""
    cargo = shutil.which("cargo")
    registry = "/usr/share/cargo/registry"
    crates = os.listdir(registry) if os.path.isdir(registry) else []
    if not cargo or not any(c.startswith("csv-1.") for c in crates):
        print("  Rust's csv crate: skipped (needs cargo and librust-csv-dev)")
        return None
    top = os.path.join(build, "bench-peer")
    src = os.path.join(top, "src")
    shutil.rmtree(src, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, "peer"), src)  # cargo writes Cargo.lock beside it
    home = os.path.join(top, "cargo-home")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "config.toml"), "w") as f:
        f.write('[source.crates-io]\nreplace-with = "debian"\n'
                '[source.debian]\ndirectory = "%s"\n[net]\noffline = true\n' % registry)
    env = dict(os.environ, CARGO_HOME=home, CARGO_TARGET_DIR=os.path.join(top, "target"))
    r = subprocess.run([cargo, "build", "--release", "--quiet"], cwd=src, env=env,
                       capture_output=True, text=True)
    if r.returncode != 0:
        print("  Rust's csv crate: skipped (cargo failed: %s)" %
              (r.stderr.strip().splitlines() or ["?"])[-1])
        return None
    return os.path.join(top, "target", "release", "csv-peer")


def csv_figures(build, work, entries, n, runs):
    """rcheck-csv on n rows of a Czech Excel file beside cat and Rust's
    csv crate, from a file and from a pipe; its instructions per byte; its
    memory for one row, for all, and for the files that once made it hold
    too much."""
    notes = [b"", b'"a; b"', b'"two\r\nlines"', b"ok"]
    rows = [b"Jm\xc3\xa9no;Rodn\xc3\xa9 \xc4\x8d\xc3\xadslo;Plat;Pozn\xc3\xa1mka"]
    rows += [b"Jan %d;%s;%d,50;%s" % (k, csv_model.quoted(e) if k % 2 else e, k, notes[k % 4])
             for k, e in ((k, entries[k % len(entries)]) for k in range(n))]
    table = os.path.join(work, "excel.csv")
    argv = checked_table(build, table, rows, "the Czech Excel file")
    csv_bin = argv[0]
    size = os.path.getsize(table)
    print("\na Czech Excel file: %d rows, %.1f MB, quoted notes with line breaks "
          "(cpu time of %d alternating runs)" % (n, size / 1e6, runs))
    # Each run takes its turn with the others, so that the machine's drift
    # falls on all of them alike; a pipe is filled anew for each run.
    peer = rust_peer(build)
    progs = {"cat": (["/bin/cat", table], None), "file": (argv, None),
             "pipe": ([csv_bin, "-c", "2"], table)}
    if peer:
        progs["peer"] = ([peer, table, "2"], None)
    times = {k: [] for k in progs}
    for _ in range(runs):
        for k, (prog, feed) in progs.items():
            times[k].append(spawn(build, 1, "/dev/null", *prog, feed=feed)[0][2] / 1e9)
    # A neighbour on a shared machine can slow a run, never speed it up:
    # the fastest run shows the program's own cost, the median what a user
    # meets.  Each ratio is given of both.
    t = {k: statistics.median(v) for k, v in times.items()}
    f = {k: min(v) for k, v in times.items()}

    def row(name, k, what=""):
        print("  %-19s %7.1f ms %7.1f ms%s" % (name, t[k] * 1e3, f[k] * 1e3, what))
    print("  %-19s %10s %10s" % ("", "median", "fastest"))
    row("cat", "cat")
    row("rcheck-csv, a file", "file", "  %.1fx and %.1fx cat's (target 8x)" %
        (t["file"] / max(t["cat"], 1e-6), f["file"] / max(f["cat"], 1e-6)))
    row("rcheck-csv, a pipe", "pipe", "  %.1fx and %.1fx cat's" %
        (t["pipe"] / max(t["cat"], 1e-6), f["pipe"] / max(f["cat"], 1e-6)))
    if peer:
        row("Rust's csv crate", "peer",
            "  rcheck-csv in %.2fx and %.2fx its time (target 0.7x)" %
            (t["file"] / t["peer"], f["file"] / f["peer"]))
    # Excel's Unicode text: the same rows in UTF-16LE beside their UTF-8
    # twin (bytes that are no UTF-8 replaced in both), taking turns.
    text = b"".join(r + b"\r\n" for r in rows).decode("utf-8", "replace")
    twins = {"utf-8": os.path.join(work, "twin-8.csv"), "utf-16": os.path.join(work, "twin-16.csv")}
    with open(twins["utf-8"], "wb") as f:
        f.write(csv_model.BOM + text.encode("utf-8"))
    with open(twins["utf-16"], "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    out = {k: subprocess.run([csv_bin, "-c", "2", path], capture_output=True,
                             check=True).stdout for k, path in twins.items()}
    if out["utf-16"].decode("utf-16") != out["utf-8"].decode("utf-8-sig"):
        sys.exit("rcheck-csv writes other rows in UTF-16 than in UTF-8")
    ttimes = {k: [] for k in twins}
    for _ in range(runs):
        for k, path in twins.items():
            ttimes[k].append(spawn(build, 1, "/dev/null", csv_bin, "-c", "2", path)[0][2] / 1e9)
    t8, t16 = statistics.median(ttimes["utf-8"]), statistics.median(ttimes["utf-16"])
    print("  the same rows in UTF-8   %7.1f ms (median)" % (t8 * 1e3))
    print("  and in UTF-16LE          %7.1f ms  %.2fx the UTF-8 time (target 2x)" %
          (t16 * 1e3, t16 / max(t8, 1e-6)))
    for path in twins.values():
        os.remove(path)
    # Instructions, which are the same from run to run.
    if shutil.which("valgrind"):
        part = os.path.join(work, "excel-100k.csv")
        with open(part, "wb") as f:
            f.write(csv_model.BOM + b"".join(r + b"\r\n" for r in rows[:100001]))
        out = os.path.join(work, "callgrind.out")
        r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                            csv_bin, "-c", "2", part], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True)
        m = re.search(r"refs:\s+([\d,]+)", r.stderr)
        if m:
            refs = int(m.group(1).replace(",", ""))
            print("  instructions (callgrind, 100,000 rows)  %.1f per input byte" %
                  (refs / os.path.getsize(part)))
    else:
        print("  instructions: skipped (needs valgrind)")
    # Memory: one row, all rows, and files that once made it hold too much.
    one = os.path.join(work, "excel-1.csv")
    with open(one, "wb") as f:
        f.write(csv_model.BOM + b"".join(r + b"\r\n" for r in rows[:2]))
    tail = b"".join(b"Jan %d;855101/0006;%d,50\r\n" % (k, k) for k in range(100000))
    # The stray quote is closed at the very end: the rest of the file is
    # one record.
    hostile = [
        ("a record of 20 MiB of empty fields", b"a;num\r\n" + b";" * (20 << 20) + b"\r\n" + tail,
         20 << 20),
        ("a stray quote early in the file", b'a;num\r\n"x' + tail + b'"\r\n', len(tail) + 3),
        ("a first line that opens a quote under ','", b'Jm\xc3\xa9no;Pozn,"x;RC\r\n' + tail, 0),
    ]

    def peak(*prog):
        return spawn(build, 1, "/dev/null", *prog)[0][1]
    print("\npeak resident memory of rcheck-csv")
    print("  1 row                %8d KiB" % peak(csv_bin, "-c", "2", one))
    print("  %d rows        %8d KiB" % (n, peak(*argv)))
    for name, data, longest in hostile:
        path = os.path.join(work, "hostile.csv")
        with open(path, "wb") as f:
            f.write(data)
        kib = peak(csv_bin, "-c", "2", "-d", ";", path) if longest else \
            peak(csv_bin, "-c", "RC", path)
        print("  %-40s %8d KiB%s" % (name, kib, "  (%.2fx its longest record)" %
                                     (kib * 1024 / longest) if longest else ""))
        os.remove(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--long-mib", type=int, default=100)
    ap.add_argument("--csv-rows", type=int, default=1000000)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    rcheck = os.path.join(build, "rcheck")
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)

    corpus = os.path.join(work, "corpus.txt")
    expected = os.path.join(work, "expected.txt")
    data = model.generate(args.entries, 2026) + b"end\n"
    with open(corpus, "wb") as f:
        f.write(data)
    want = model.expect(data)
    with open(expected, "wb") as f:
        f.write(want)
    with open(corpus, "rb") as i:
        got = subprocess.run([rcheck], stdin=i, capture_output=True, check=True).stdout
    if got != want:
        sys.exit("rcheck's output differs from the model's on the corpus")
    lines = want.count(b"\n")

    print("machine: %s" % machine())
    print("corpus: %d entries, %d output lines, %.1f MB out" %
          (args.entries, lines, len(want) / 1e6))

    # Throughput, alternating rcheck and the floor.
    t_r, t_f = [], []
    for _ in range(args.runs):
        t_r.append(spawn(build, 1, corpus, rcheck)[0][0])
        t_f.append(spawn(build, 1, "/dev/null", os.path.join(build, "bench", "floor"), expected)[0][0])
    mr, mf = statistics.median(t_r), statistics.median(t_f)
    print("\nthroughput (median of %d alternating runs, output to /dev/null)" % args.runs)
    print("  rcheck  %10.0f entries/s  %8.0f lines/s  %7.1f ms" %
          (args.entries / mr * 1e9, lines / mr * 1e9, mr / 1e6))
    print("  floor   %10.0f entries/s  %8.0f lines/s  %7.1f ms" %
          (args.entries / mf * 1e9, lines / mf * 1e9, mf / 1e6))
    print("  ratio   %.3fx the floor (target 1.02x)" % (mr / mf))

    # The column recipe on the same corpus, beside rcheck itself: the
    # script, its two awks and rcheck writing into a pipe.
    script = os.path.join(HERE, "..", "examples", "verdicts")
    os.environ["PATH"] = build + os.pathsep + os.environ["PATH"]
    with open(corpus, "rb") as i:
        got = subprocess.run(["sh", script], stdin=i, capture_output=True, check=True).stdout
    if got != model.column_verdicts(data):
        sys.exit("examples/verdicts differs from the model's verdicts on the corpus")
    t_v = []
    for _ in range(args.runs):
        t_v.append(spawn(build, 1, corpus, "/bin/sh", script)[0][0])
    mv = statistics.median(t_v)
    print("\na column: examples/verdicts on the corpus, one verdict a line (median of %d runs)"
          % args.runs)
    print("  verdicts %7.1f ms  %.2fx rcheck's time above (target 3x)" % (mv / 1e6, mv / mr))

    # A CSV file as Czech Excel writes it, the corpus's entries in its
    # middle column, beside rcheck on the same entries.
    entries = model.lines(data)
    entries = entries[:entries.index(b"end")]  # what rcheck checks of it
    table = os.path.join(work, "people.csv")
    rows = [b"Jm\xc3\xa9no;Rodn\xc3\xa9 \xc4\x8d\xc3\xadslo;Plat"]
    rows += [b"Jan %d;%s;%d,50" % (k, csv_model.quoted(e) if k % 2 else e, k)
             for k, e in enumerate(entries)]
    argv = checked_table(build, table, rows, "the CSV file")
    csv_bin = argv[0]
    t_c, t_r2 = [], []
    for _ in range(args.runs):
        t_c.append(spawn(build, 1, "/dev/null", *argv)[0][0])
        t_r2.append(spawn(build, 1, corpus, rcheck)[0][0])
    mc, mr2 = statistics.median(t_c), statistics.median(t_r2)
    print("\na CSV file: rcheck-csv on %d rows, the same entries as cells "
          "(median of %d alternating runs)" % (len(entries), args.runs))
    print("  rcheck-csv %7.1f ms  %.3fx rcheck's time on the entries, %7.1f ms (target 0.1x)"
          % (mc / 1e6, mc / mr2, mr2 / 1e6))

    csv_figures(build, work, entries, args.csv_rows, args.runs)

    # Start-up to exit on the single line "end".
    end = os.path.join(work, "end.txt")
    with open(end, "wb") as f:
        f.write(b"end\n")
    # Short turns, so that the machine's drift over seconds falls on both.
    s_r, s_n = [], []
    turns = 5 * args.runs
    for _ in range(turns):
        s_r += [t for t, *_ in spawn(build, 40, end, rcheck)]
        s_n += [t for t, *_ in spawn(build, 40, end, os.path.join(build, "bench", "noop"))]
    sr, sn = statistics.median(s_r), statistics.median(s_n)
    print("\nstart-up to exit on \"end\" (median of %d runs each, in %d alternating turns)" %
          (len(s_r), turns))
    print("  rcheck  %7.1f us  (%s PIE)" % (sr / 1e3, "static" if static(rcheck) else "dynamic"))
    print("  no-op   %7.1f us  (static C program)" % (sn / 1e3))
    print("  ratio   %.3fx (target 1.1x)" % (sr / sn))

    # Peak memory.
    one = os.path.join(work, "one.txt")
    with open(one, "wb") as f:
        f.write(b"855101/1234\nend\n")
    longf = os.path.join(work, "long.txt")
    n = args.long_mib << 20
    line = b"855101/1234" + b"5" * (n - 11)
    with open(longf, "wb") as f:
        f.write(line + b"\n")
    with open(longf, "rb") as i:
        out = subprocess.run([rcheck], stdin=i, capture_output=True, check=True).stdout
    ok = out == b"".join(l + b"\n" for l in model.check(line))
    del out, line
    m1 = spawn(build, 1, one, rcheck)[0][1]
    mc = spawn(build, 1, corpus, rcheck)[0][1]
    ml = spawn(build, 1, longf, rcheck)[0][1]
    va = needs(rcheck, longf, 4 * args.long_mib + 64)
    os.remove(longf)
    small = os.path.join(work, "one.csv")
    with open(small, "wb") as f:
        f.write(b"".join(r + b"\r\n" for r in rows[:2]))
    c1 = spawn(build, 1, "/dev/null", csv_bin, "-c", "2", small)[0][1]
    cc = spawn(build, 1, "/dev/null", *argv)[0][1]
    print("\npeak resident memory")
    print("  1 entry            %8d KiB" % m1)
    print("  %d entries    %8d KiB  (%+d KiB; target within 1024)" % (args.entries, mc, mc - m1))
    print("  one %d MiB line  %8d KiB  (%.2fx its length; target 3x)  output %s" %
          (args.long_mib, ml, ml * 1024 / n, "correct" if ok else "WRONG"))
    print("  rcheck-csv, 1 row       %8d KiB" % c1)
    print("  rcheck-csv, %d rows %8d KiB  (%+d KiB: a record at a time)" %
          (len(entries), cc, cc - c1))
    print("\naddress space needed (ulimit -v), one %d MiB line  %d MiB  (%.2fx its length)" %
          (args.long_mib, va, va / args.long_mib))
    if not ok:
        print("rcheck's output for the long line is wrong", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
