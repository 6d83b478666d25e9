"""The run command: builds Talvrin and runs it under Wine on your X display,
with FILE's text when one is given. scripts/run.sh installs what it needs
and starts it.

It looks at the notes directory and FILE before it builds or makes
anything, builds and makes the Wine prefix in one step of the commands'
shared set-up, then runs the program in a session of its own, so that
the terminal's signals reach only this command, which closes the window
as its close box would. It reads what the program's save did from the
program's Wine trace, and says it.
"""
import os
import subprocess
import sys

import command_line
import notes_home
import opened_file
import outcome
import processes
import run_dir
import save_trace
import windows_names
from status import Refusal, Status
from terminal import keep_standard_streams, say, shown

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STOPPED = "run.sh: stopped before the window opened: no window was open, and nothing was lost."


def read_words(path):
    """The NUL-separated words of a file that the set-up wrote."""
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        return file.read().split("\0")[:-1]


def traced_save(trace_path, program_path):
    """The lines of the program's Wine trace so far, and what its save did
    as they show it (save_trace.read_save)."""
    log = save_trace.read_lines(trace_path)
    return log, save_trace.read_save(log, save_trace.program_folder(log, program_path))


def display_answers():
    """Whether the X display answers, within 10 s."""
    try:
        return subprocess.run(["xdpyinfo"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def check_display(environ):
    """Refuses a run that has no X display to show its window on."""
    display = environ.get("DISPLAY")
    if display is None or display == "":
        raise Refusal(f"no display (DISPLAY is {'not set' if display is None else 'empty'}): Talvrin is a window "
                      "and needs an X display", advice=(
                          "Start it from a terminal of your desktop session, which sets DISPLAY for you "
                          "(over ssh: ssh -X).",))
    if not display_answers():
        raise Refusal(f"the display {display} does not answer: Talvrin is a window and needs a working X display",
                      advice=("Start it from a terminal of your desktop session, which sets DISPLAY for you "
                              "(over ssh: ssh -X).",))


def current_directory():
    """The current directory; None when it has been deleted, and then the
    run goes on from /, and only absolute paths can be found."""
    try:
        return os.getcwd()
    except FileNotFoundError:
        os.chdir("/")
        return None


def absolute_file(file, cwd):
    """FILE as an absolute path; refused when it is relative and the
    current directory has gone."""
    if cwd is None and not file.startswith("/"):
        raise Refusal(f"the current directory has been deleted, so FILE {shown(file)} cannot be found from it: "
                      "cd to a directory that exists, or give FILE as an absolute path")
    return os.path.normpath(os.path.join(cwd or "/", file))


def close_window(program):
    """Closes the program's window as its close box does, once the window
    is there to close, or until the program has ended. The closing runs in
    a process of its own: Xlib ends a process whose display has gone."""
    closer = [sys.executable, "-E", "-s", os.path.join(HERE, "x_window.py"), str(program.pid)]
    while program.poll() is None:
        if processes.start(closer, stderr=subprocess.DEVNULL).wait() == 0:
            return
        processes.wait_for(program, 0.2)


def main(argv: "list | None" = None) -> int:
    """The run, top to bottom; gives its exit status."""
    processes.block_signals()
    closed = keep_standard_streams()
    if closed:
        say(closed, "err")
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except Refusal as refusal:
        for line in refusal.lines():
            say(line, "err")
        return refusal.status


def run(argv):
    asked, file = command_line.parse(argv)
    if asked == command_line.Asked.HELP:
        say(command_line.HELP)
        return Status.SAVED
    check_display(os.environ)

    # The notes go beside the program: a directory that cannot hold them
    # is said at once, before anything is built.
    cwd = current_directory()
    home = notes_home.named(os.environ, cwd)
    # FILE is looked at before anything is built, and what Talvrin would
    # not show of it as it is, is said in a line.
    opened = None
    if file is not None:
        finding = opened_file.check(absolute_file(file, cwd))
        for line in opened_file.warnings(finding):
            say(f"run.sh: warning: {shown(file)} {line}", "err")
        if finding.verdict.opened:
            opened = finding.path
    made = notes_home.prepare(home)
    home = os.path.realpath(home)

    directory = program = None
    try:
        directory = run_dir.make(os.environ)
        setup = processes.start(["bash", os.path.join(ROOT, "scripts", "run_setup.sh"), directory],
                                stdin=subprocess.DEVNULL, start_new_session=True)
        if processes.wait_for(setup) is not None:
            processes.stop(setup)
            say(STOPPED, "err")
            return Status.FAILED
        if setup.returncode != 0:
            return Status.FAILED
        wine = read_words(os.path.join(directory, run_dir.COMMAND))
        environment = dict(word.split("=", 1) for word in read_words(os.path.join(directory, run_dir.ENVIRONMENT)))
        notes_home.copy_program(environment.pop("TALVRIN_PROGRAM"), home)
        program_path, file_link = run_dir.link(directory, home, opened)
        arguments = [] if file_link is None else [windows_names.windows_path(file_link)]

        say(f"Talvrin saves into {shown(home)} (set TALVRIN_HOME to choose another directory).")
        before = notes_home.saves(home)
        if processes.pending_stop() is not None:
            say(STOPPED, "err")
            return Status.FAILED
        # Wine traces the program's file creations and writes into its log,
        # which names the file that its save made and what was written to
        # it, whatever other windows save into the same directory meanwhile.
        environment["WINEDEBUG"] = "-all,trace+file"
        trace_path = os.path.join(directory, run_dir.TRACE)
        with open(trace_path, "wb") as trace:
            program = processes.start(wine + [program_path] + arguments, record=os.path.join(
                directory, run_dir.PROGRAM_ID), env=environment, stdin=subprocess.DEVNULL, stdout=trace,
                stderr=subprocess.STDOUT, start_new_session=True)

        if processes.wait_for(program) is not None:
            _, so_far = traced_save(trace_path, program_path)
            say(outcome.closing(so_far, home, notes_home.saves(home)), "err")
            close_window(program)
            # The close is on its way: signals that follow change nothing.
            while processes.wait_for(program) is not None:
                pass

        log, save = traced_save(trace_path, program_path)
        said, status = outcome.report(save, program.returncode, save_trace.wine_words(log), home, before,
                                      notes_home.saves(home))
        for stream, line in said:
            say(line, stream)
        return status
    finally:
        # A run that opened no window leaves no notes directory that it
        # made for it, while that is empty.
        if program is None:
            notes_home.unmake(made)
        # The program reads its FILE and saves through this directory's
        # links: it goes only once the program has ended.
        if directory is not None and (program is None or program.poll() is not None):
            run_dir.remove(directory)


if __name__ == "__main__":
    sys.exit(main())
