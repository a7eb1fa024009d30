"""Runs a command the way every test here runs rcheck: bounded.

The command runs in a process group of its own, dies with the test, and
may write at most a cap of bytes to its standard output (a file under
$TMPDIR, with a file-size limit); past its deadline, the whole group is
killed and Breach is raised, naming what was run.
"""
import ctypes
import os
import resource
import signal
import subprocess
import tempfile

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


class Breach(Exception):
    pass


def reap(group):
    """Kills and reaps what is left of the process group."""
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        return
    try:
        while True:
            os.waitpid(-group, 0)
    except ChildProcessError:
        pass


def run(argv, data=b"", cap=16 << 20, timeout=20, name=None, **kw):
    """Runs argv on input data; returns (status, stdout, stderr), status
    negative for a signal.  Raises Breach on a deadline or a cap passed."""
    name = name or " ".join(argv)
    libc = ctypes.CDLL(None, use_errno=True)
    # What the command leaves when it is killed comes to us to be reaped.
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1)

    def limits():
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (cap, cap))
        cpu = int(2 * timeout) + 1
        resource.setrlimit(resource.RLIMIT_CPU, (cpu, cpu))

    with tempfile.TemporaryFile() as i, tempfile.TemporaryFile() as o, \
            tempfile.TemporaryFile() as e:
        i.write(data)
        i.seek(0)
        p = subprocess.Popen(argv, stdin=i, stdout=o, stderr=e,
                             preexec_fn=limits, start_new_session=True, **kw)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Breach("%s: still running after %g s: killed" % (name, timeout))
        finally:
            reap(p.pid)  # the whole group, the command itself if it is late
        if p.returncode == -signal.SIGXFSZ:
            raise Breach("%s: wrote more than %d bytes: killed" % (name, cap))
        o.seek(0)
        e.seek(0)
        return p.returncode, o.read(), e.read(cap)
