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
from outcome import Status
from terminal import say, shown

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STOPPED = "run.sh: stopped before the window opened: no window was open, and nothing was lost."


def read_words(path):
    """The NUL-separated words of a file that the set-up wrote."""
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        return file.read().split("\0")[:-1]


def display_answers():
    """Whether the X display answers, within 10 s."""
    try:
        return subprocess.run(["xdpyinfo"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def close_window(program):
    """Closes the program's window as its close box does, once the window
    is there to close, or until the program has ended. The closing runs in
    a process of its own: Xlib ends a process whose display has gone."""
    closer = [sys.executable, "-E", "-s", os.path.join(HERE, "x_window.py"), str(program.pid)]
    while program.poll() is None:
        if processes.start(closer, stderr=subprocess.DEVNULL).wait() == 0:
            return
        processes.wait_for(program, 0.2)


def main():
    processes.block_signals()
    asked, file = command_line.parse(sys.argv[1:])
    if asked == "help":
        say(command_line.HELP)
        return Status.SAVED
    if asked == "usage":
        say(f"run.sh: {file}.", "err")
        say(command_line.USAGE, "err")
        return Status.USAGE

    if not os.environ.get("DISPLAY"):
        say("run.sh: no display (DISPLAY is not set): Talvrin is a window and needs an X display.", "err")
        say("Start it from a desktop session, or run the tests with scripts/test.sh, which bring their own.", "err")
        return Status.FAILED
    if not display_answers():
        say(f"run.sh: the display {os.environ['DISPLAY']} does not answer: Talvrin is a window and needs a working "
            "X display.", "err")
        say("Start it from a terminal of your desktop session, which sets DISPLAY for you (over ssh: ssh -X), "
            "or run the tests with scripts/test.sh, which bring their own.", "err")
        return Status.FAILED

    # The notes go beside the program: a directory that cannot hold them
    # is said at once, before anything is built.
    home, refusal = notes_home.named(os.environ, os.getcwd())
    if refusal is not None:
        say(f"run.sh: {refusal}.", "err")
        return Status.FAILED
    refusal = notes_home.prepare(home)
    if refusal is not None:
        say(f"run.sh: {shown(home)} cannot hold your notes: {refusal}.", "err")
        return Status.FAILED
    home = os.path.realpath(home)

    # FILE is looked at before anything is built, and what Talvrin would
    # not show of it, or show garbled, is said in a line.
    opened = None
    if file is not None:
        path = os.path.abspath(file)
        verdict, detail, size = opened_file.check(path)
        for line in opened_file.warnings(verdict, detail, size):
            say(f"run.sh: warning: {shown(file)} {line}", "err")
        if opened_file.is_opened(verdict):
            opened = path

    directory, refusal = run_dir.make(os.environ)
    if refusal is not None:
        say(f"run.sh: {refusal}.", "err")
        return Status.FAILED
    program = None
    try:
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
        refusal = notes_home.copy_program(environment.pop("TALVRIN_PROGRAM"), home)
        if refusal is not None:
            say(f"run.sh: {shown(home)} cannot hold your notes: {refusal}.", "err")
            return Status.FAILED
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
        with open(os.path.join(directory, run_dir.TRACE), "wb") as trace:
            program = processes.start(wine + [program_path] + arguments, record=os.path.join(
                directory, run_dir.PROGRAM_ID), env=environment, stdin=subprocess.DEVNULL, stdout=trace,
                stderr=subprocess.STDOUT, start_new_session=True)

        if processes.wait_for(program) is not None:
            say("run.sh: closing the window, which saves its text", "err")
            close_window(program)
            # The close is on its way: signals that follow change nothing.
            while processes.wait_for(program) is not None:
                pass

        log = save_trace.read_lines(os.path.join(directory, run_dir.TRACE))
        save = save_trace.read_save(log, save_trace.program_folder(log, program_path))
        said, status = outcome.report(save, program.returncode, save_trace.wine_words(log), home, before,
                                      notes_home.saves(home))
        for stream, line in said:
            say(line, stream)
        return status
    finally:
        # The program reads its FILE and saves through this directory's
        # links: it goes only once the program has ended.
        if program is None or program.poll() is not None:
            run_dir.remove(directory)


if __name__ == "__main__":
    sys.exit(main())
