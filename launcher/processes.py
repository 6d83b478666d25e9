"""The run command's children, and the signals that stop it or close its
window.

SIGHUP, SIGTERM and SIGINT (its terminal closing, a kill, Ctrl+C) are
blocked from the run's first step on and taken only where it waits, so
each is met where the run knows what it means: before the window opens
the run stops, and nothing was lost; once the program runs, the run
closes its window as the close box does and waits for the save. SIGCHLD
is blocked as well, so that a wait wakes when a child ends. Every child
starts with none of them blocked.
"""
import os
import signal
import subprocess
import time

STOPPING = {signal.SIGHUP, signal.SIGTERM, signal.SIGINT}
WAKING = STOPPING | {signal.SIGCHLD}


def block_signals() -> None:
    signal.pthread_sigmask(signal.SIG_BLOCK, WAKING)


def start(args: list, record: "str | None" = None, **options) -> subprocess.Popen:
    """Starts a child with ARGS and Popen's OPTIONS. With RECORD, the
    child writes its process id into that file before it runs a line of
    ARGS: a run killed at any moment leaves the id of each program it
    started."""
    def in_the_child():
        signal.pthread_sigmask(signal.SIG_UNBLOCK, WAKING)
        if record is not None:
            with open(record, "w") as file:
                file.write(f"{os.getpid()}\n")
    return subprocess.Popen(args, preexec_fn=in_the_child, **options)


def wait_for(child: subprocess.Popen, seconds: "float | None" = None) -> "int | None":
    """Waits until CHILD has ended, a stopping signal has come, or SECONDS
    have passed. Gives that signal's number, else None."""
    deadline = None if seconds is None else time.monotonic() + seconds
    while child.poll() is None:
        if deadline is None:
            got = signal.sigwaitinfo(WAKING)
        else:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            got = signal.sigtimedwait(WAKING, left)
        if got is not None and got.si_signo in STOPPING:
            return got.si_signo
    return None


def pending_stop() -> "int | None":
    """A stopping signal that has come and not yet been taken, taken now;
    None when none has."""
    got = signal.sigtimedwait(STOPPING, 0)
    return None if got is None else got.si_signo


def stop(child: subprocess.Popen) -> None:
    """Ends CHILD, started in a session of its own, with all that it
    started: SIGTERM, and SIGKILL for what is left 10 s later."""
    for kill in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(child.pid, kill)
        except ProcessLookupError:
            pass
        try:
            child.wait(10)
            return
        except subprocess.TimeoutExpired:
            pass
