"""The run command: builds Talvrin and runs it under Wine on your X display,
with FILE's text when one is given. scripts/run.sh starts it, through
__main__.py, with the set-up's look at the build beside its start.

It looks at the notes directory and FILE before it builds or makes
anything, builds and makes the Wine prefix in one step of the commands'
shared set-up when the look found that to do, then runs the program in a
session of its own, so that the terminal's signals reach only this
command, which closes the window as its close box would. It reads what
the program's save did from the program's Wine trace, and says it.
"""
import os
import sys

import command_line
import notes_home
import opened_file
import processes
import run_dir
import set_up
import windows_names
from status import STOPPED, Refusal, Status
from terminal import keep_standard_streams, say, shown

HERE = os.path.dirname(os.path.abspath(__file__))
DISPLAY_ADVICE = ("Start it from a terminal of your desktop session, which sets DISPLAY for you (over ssh: ssh -X).",)


def check_display(environ, answers):
    """Refuses a run that has no X display to show its window on: ANSWERS
    is whether the display answered the set-up's look."""
    display = environ.get("DISPLAY")
    if display is None or display == "":
        raise Refusal(f"no display (DISPLAY is {'not set' if display is None else 'empty'}): Talvrin is a window "
                      "and needs an X display", advice=DISPLAY_ADVICE)
    if not answers:
        raise Refusal(f"the display {display} does not answer: Talvrin is a window and needs a working X display",
                      advice=DISPLAY_ADVICE)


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
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        while program.poll() is None:
            if processes.start(closer, errors=null).wait() == 0:
                return
            processes.wait_for(program, 0.2)
    finally:
        os.close(null)


def set_up_fully(directory):
    """Installs, builds and makes what the look found missing, with the
    set-up's own lines on the terminal; its findings, or None when the run
    stops here (a signal, or a failure that the set-up has said)."""
    path = os.path.join(directory, run_dir.FINDINGS)
    setup = processes.start(["bash", set_up.SCRIPT, path], new_session=True)
    if processes.wait_for(setup) is not None:
        processes.stop(setup)
        say(f"run.sh: {STOPPED}.", "err")
        return None
    if setup.returncode != 0:
        return None
    findings = set_up.parsed(set_up.read_file(path))
    if findings is None or not findings.ready:
        say("run.sh: the set-up ended without saying what the program runs with: nothing was started.", "err")
        return None
    return findings


def main(argv: "list | None" = None) -> int:
    """The run, top to bottom; gives its exit status."""
    processes.block_signals()
    processes.keep_to_itself()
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
    """The run, in its phases: the command line, the checks, the
    preparation, the program's start, the wait for its window's close,
    and the report. Gives the exit status."""
    handed_over = argv[:1] == [set_up.LOOKED]
    look = set_up.Look(handed_over)
    asked, file = command_line.parse(argv[1:] if handed_over else argv)
    if asked == command_line.Asked.HELP:
        say(command_line.HELP)
        return Status.SAVED
    home, opened = check(look, file)
    made = notes_home.prepare(home)
    home = os.path.realpath(home)
    directory = program = None
    try:
        directory = run_dir.make(os.environ)
        prepared = prepare(look, directory, home, opened)
        if prepared is None:
            return Status.FAILED
        wine, environment, program_path, arguments = prepared
        program = start(directory, wine, environment, program_path, arguments)
        before = notes_home.saves(home)
        return wait_and_report(program, directory, program_path, home, before)
    finally:
        # A run that opened no window leaves no notes directory that it
        # made for it, while that is empty.
        if program is None:
            notes_home.unmake(made)
        # The program reads its FILE and saves through this directory's
        # links: it goes only once the program has ended.
        if directory is not None and (program is None or program.poll() is not None):
            run_dir.remove(directory)


def check(look, file):
    """What is said before anything is built: a display that can show the
    window, a notes directory that can hold the notes, and what Talvrin
    would not show of FILE as it is. Gives the notes directory and the
    file that Talvrin is to open, if any."""
    check_display(os.environ, look.display_answers())
    cwd = current_directory()
    home = notes_home.named(os.environ, cwd)
    opened = None
    if file is not None:
        finding = opened_file.check(absolute_file(file, cwd))
        for line in opened_file.warnings(finding):
            say(f"run.sh: warning: {shown(file)} {line}", "err")
        if finding.verdict.opened:
            opened = finding.path
    return home, opened


def prepare(look, directory, home, opened):
    """Builds and makes what is missing, puts the program into HOME and
    links it, and FILE, into the run's DIRECTORY. Gives the words that
    start Wine, the program's environment, its path and its arguments;
    None when the run stops here, as it has said."""
    findings = look.findings()
    if not findings.ready:
        findings = set_up_fully(directory)
        if findings is None:
            return None
    environment = dict(findings.environment)
    notes_home.copy_program(environment.pop("TALVRIN_PROGRAM"), home)
    program_path, file_link = run_dir.link(directory, home, opened)
    arguments = [] if file_link is None else [windows_names.windows_path(file_link)]
    say(f"Talvrin saves into {shown(home)} (set TALVRIN_HOME to choose another directory).")
    if processes.pending_stop() is not None:
        say(f"run.sh: {STOPPED}.", "err")
        return None
    return findings.wine, environment, program_path, arguments


def start(directory, wine, environment, program_path, arguments):
    """Starts the program in a session of its own, with its Wine trace in
    the run's DIRECTORY. Wine traces the program's file creations and
    writes, which name the file that its save made and what was written
    to it, whatever other windows save into the same directory meanwhile.
    The program holds the trace open from its start to its end, which
    keeps a later run from removing the directory before the program's id
    is written down (run_dir.sweep)."""
    environment = dict(environment, WINEDEBUG="-all,trace+file")
    trace = os.open(os.path.join(directory, run_dir.TRACE), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        program = processes.start(wine + [program_path] + arguments, env=environment, output=trace, errors=trace,
                                  new_session=True)
    finally:
        os.close(trace)
    run_dir.record_program(directory, program.pid)
    return program


def wait_and_report(program, directory, program_path, home, before):
    """Waits for the program to end, closing its window as its close box
    does when a stopping signal comes, and says what became of the save.
    BEFORE holds the saves from before the window showed (the program
    cannot save before then). What reads the trace is imported only now,
    the program started (launcher/tests/later_start_test.py)."""
    import outcome
    import save_trace

    trace_path = os.path.join(directory, run_dir.TRACE)
    if processes.wait_for(program) is not None:
        _, so_far = save_trace.read_traced(trace_path, program_path)
        say(outcome.closing(so_far, home, notes_home.saves(home)), "err")
        close_window(program)
        # The close is on its way: signals that follow change nothing.
        while processes.wait_for(program) is not None:
            pass
    log, save = save_trace.read_traced(trace_path, program_path)
    said, status = outcome.report(save, program.returncode, save_trace.wine_words(log), home, before,
                                  notes_home.saves(home))
    for stream, line in said:
        say(line, stream)
    return status
