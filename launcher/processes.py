"""The run command's children, and the signals that stop it or close its
window.

SIGHUP, SIGTERM and SIGINT (its terminal closing, a kill, Ctrl+C) are
blocked from the run's first step on and taken only where it waits, so
each is met where the run knows what it means: before the window opens
the run stops, and nothing was lost; once the program runs, the run
closes its window as its close box does and waits for the save. SIGCHLD
is blocked as well, so that a wait wakes when a child ends. Every child
starts with none of them blocked.

The signal functions are the interpreter's own (_signal), which the
signal module only wraps in enums, and a child is started by
posix_spawn, which runs nothing of Python's in the child: signal and
subprocess are not among what the run's start may import
(launcher/tests/later_start_test.py).
"""
import os
import time

import _signal

STOPPING = {_signal.SIGHUP, _signal.SIGTERM, _signal.SIGINT}
WAKING = STOPPING | {_signal.SIGCHLD}
# What Python ignores from its start, and a child takes as a program
# takes it.
IGNORED_BY_PYTHON = (_signal.SIGPIPE, _signal.SIGXFSZ)


def block_signals() -> None:
    _signal.pthread_sigmask(_signal.SIG_BLOCK, WAKING)


class Child:
    """A child that the run started: its process id, and, once it has
    ended and been waited for, its RETURNCODE: its exit status, or minus
    the signal that ended it."""

    def __init__(self, pid: int):
        self.pid = pid
        self.returncode = None

    def poll(self) -> "int | None":
        """The return code once the child has ended, else None."""
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, seconds: "float | None" = None) -> "int | None":
        """Waits until the child has ended, SECONDS at most; the return
        code, or None when it still runs."""
        if seconds is None:
            if self.returncode is None:
                self.returncode = os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])
            return self.returncode
        deadline = time.monotonic() + seconds
        while self.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.returncode


def start(args: list, env: "dict | None" = None, output: "int | None" = None, errors: "int | None" = None,
          new_session: bool = False) -> Child:
    """Starts a child with ARGS, found on PATH, and ENV (this process's
    own environment unless given). Its standard input reads nothing; its
    output and error go to the descriptors OUTPUT and ERRORS when given
    (os.devnull's, say), else to this process's own; it holds no other
    descriptor of this process's (see keep_to_itself). With NEW_SESSION,
    it runs in a session of its own, which the terminal's signals do not
    reach. It starts with no signal blocked, and takes SIGPIPE and
    SIGXFSZ, which Python ignores, as a program does. Raises OSError when
    ARGS cannot be run."""
    env = os.environ if env is None else env
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0)]
    actions += [(os.POSIX_SPAWN_DUP2, target, fd) for fd, target in ((1, output), (2, errors)) if target is not None]
    return Child(os.posix_spawn(found(args[0], env.get("PATH", os.defpath)), args, env, file_actions=actions,
                                setsid=new_session, setsigmask=(), setsigdef=IGNORED_BY_PYTHON))


def keep_to_itself() -> None:
    """Keeps the descriptors that this process was given, past its
    standard three (one that the caller's shell left open, say), from
    every child that it starts."""
    for fd in os.listdir("/proc/self/fd"):
        if int(fd) > 2:
            try:
                os.set_inheritable(int(fd), False)
            except OSError:
                pass  # the listing's own, closed by now


def found(name, search):
    """The program NAME as the exec would find it on the directories of
    SEARCH (PATH's form); NAME itself when no directory has it, for the
    exec to fail on."""
    if "/" in name:
        return name
    for directory in search.split(os.pathsep):
        path = os.path.join(directory or ".", name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return name


def wait_for(child: Child, seconds: "float | None" = None) -> "int | None":
    """Waits until CHILD has ended, a stopping signal has come, or SECONDS
    have passed. Gives that signal's number, else None."""
    deadline = None if seconds is None else time.monotonic() + seconds
    while child.poll() is None:
        if deadline is None:
            got = _signal.sigwaitinfo(WAKING)
        else:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            got = _signal.sigtimedwait(WAKING, left)
        if got is not None and got.si_signo in STOPPING:
            return got.si_signo
    return None


def pending_stop() -> "int | None":
    """A stopping signal that has come and not yet been taken, taken now;
    None when none has."""
    got = _signal.sigtimedwait(STOPPING, 0)
    return None if got is None else got.si_signo


def stop(child: Child) -> None:
    """Ends CHILD, started in a session of its own, with all that it
    started: SIGTERM, and SIGKILL for what is left 10 s later."""
    for kill in (_signal.SIGTERM, _signal.SIGKILL):
        try:
            os.killpg(child.pid, kill)
        except ProcessLookupError:
            pass
        if child.wait(10) is not None:
            return
