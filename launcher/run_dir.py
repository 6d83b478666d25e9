"""The run's own directory, under XDG_RUNTIME_DIR or /tmp.

It holds what the program runs with: the link "notes" to the notes
directory, from which the program runs, so that the folder it saves into
has a short path that Windows can name, whatever the notes directory's
own; a link to FILE under "opened"; the findings of a set-up that built
or made what was missing; the program's Wine trace; and the program's
process id, which the run writes down as soon as it has started it.
It is removed once the program has ended. A run killed outright leaves
it, and its program goes on using it; a later run removes it once the
run has ended, and the program too: the one whose id the run wrote down
as it started it, or, for a run killed before it could write the id, any
process that holds the directory's trace open (the program does, from
its start, and so do the Wine server and services that it may have
started). Never before.
"""
import os

import new_entries
import notes_home
import program_rules
import windows_names
from status import Refusal
from terminal import shown

PREFIX = "talvrin-run."
# The longest base that keeps the program's folder and the longest save
# name (five units of the text as Wine's trace writes them, the time, _99)
# well inside what Wine's trace shows of a name.
LONGEST_BASE = 64
NOTES = "notes"
OPENED = "opened"
TRACE = "wine.log"
PROGRAM_ID = "program.pid"
# What scripts/run_setup.sh writes, when the run has it build or make
# what is missing (see set_up).
FINDINGS = "findings"


def nameable(base: str) -> bool:
    """Whether Windows can name the absolute path BASE, and its trace can
    show the program's saves under it whole: short, ASCII, no character
    that Windows forbids, no device, no name ending in a dot or a space."""
    if not base.startswith("/") or len(base) > LONGEST_BASE:
        return False
    if any(not " " <= c <= "~" or c in windows_names.FORBIDDEN for c in base):
        return False
    names = [name for name in base.split("/") if name]
    return all(not name.endswith((".", " ")) and program_rules.device_stem(name) is None for name in names)


def bases(environ: dict, fallback: str = "/tmp") -> list:
    """Where a run's directory may go, in the order they are tried."""
    runtime = environ.get("XDG_RUNTIME_DIR", "")
    return ([runtime] if runtime and nameable(runtime) else []) + [fallback]


def run_of(name: str) -> "int | None":
    """The process id of the run whose directory has the name NAME: the
    prefix, the id, a dot, and letters of its own (tempfile's, or
    new_entries'); None for any other name."""
    run, dot, letters = name[len(PREFIX):].partition(".")
    if not name.startswith(PREFIX) or not (run.isascii() and run.isdigit()) or not dot or not letters:
        return None
    if not all("a" <= c <= "z" or "A" <= c <= "Z" or "0" <= c <= "9" or c == "_" for c in letters):
        return None
    return int(run)


def removable(name: str, real_directory: bool, owned: bool, alive, recorded: "int | None", in_use: bool) -> bool:
    """Whether a later run removes the entry NAME of a base: a real
    directory (OWNED by this user) of a run whose process is not ALIVE,
    nor the program's that it RECORDED; with none recorded, one whose
    trace no process holds open (IN_USE)."""
    run = run_of(name)
    if run is None or not real_directory or not owned or alive(run):
        return False
    return not alive(recorded) if recorded is not None else not in_use


def alive(pid):
    """Whether a process PID runs: /proc shows any user's."""
    return os.path.exists(f"/proc/{pid}")


def recorded_program(directory):
    try:
        with open(os.path.join(directory, PROGRAM_ID)) as file:
            return int(file.read())
    except (OSError, ValueError):
        return None


def record_program(directory: str, pid: int) -> None:
    """Writes down the id of the program that the run has just started."""
    with open(os.path.join(directory, PROGRAM_ID), "w") as file:
        file.write(f"{pid}\n")


def held_open(paths: set) -> set:
    """Those of the real PATHS that a process holds open, as /proc shows
    this user's processes' descriptors."""
    held = set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target in paths:
                held.add(target)
    return held


def sweep(base: str) -> None:
    """Removes what runs killed outright left in BASE."""
    try:
        entries = list(os.scandir(base))
    except OSError:
        return
    left = []
    for entry in entries:
        # By its name first: a base such as /tmp holds much besides.
        run = run_of(entry.name)
        if run is None or alive(run):
            continue
        try:
            owned = entry.stat(follow_symlinks=False).st_uid == os.geteuid()
        except OSError:
            continue
        if entry.is_dir(follow_symlinks=False) and owned:
            left.append((entry, recorded_program(entry.path), os.path.realpath(os.path.join(entry.path, TRACE))))
    # Only for a run killed before it wrote its program's id: the look at
    # every process takes a few milliseconds.
    unrecorded = {trace for _, recorded, trace in left if recorded is None}
    held = held_open(unrecorded) if unrecorded else set()
    for entry, recorded, trace in left:
        if removable(entry.name, True, True, alive, recorded, trace in held):
            remove(entry.path)


def make(environ: dict, fallback: str = "/tmp") -> str:
    """Makes this run's directory, and gives its path; refuses the run
    when no base can take it."""
    failed = []
    for base in bases(environ, fallback):
        sweep(base)
        try:
            return new_entries.new_directory(base, f"{PREFIX}{os.getpid()}.")
        except OSError as error:
            failed.append(f"{shown(base)} ({error.strerror})")
    runtime = environ.get("XDG_RUNTIME_DIR", "")
    if runtime and not nameable(runtime):
        failed.insert(0, f"XDG_RUNTIME_DIR (Windows cannot name it, or its path is longer than {LONGEST_BASE})")
    raise Refusal("no directory can hold this run's own files: " + ", nor ".join(failed) + ". Free some space "
                  f"in {shown(fallback)}, or set XDG_RUNTIME_DIR to a short plain directory that you can write")


def link(directory: str, home: str, opened: str) -> tuple:
    """Makes the links that the program runs with: to HOME, and to the
    FILE at OPENED when there is one. The program's path, and the path of
    FILE's link (None without one)."""
    os.symlink(home, os.path.join(directory, NOTES))
    program = os.path.join(directory, NOTES, notes_home.PROGRAM)
    if opened is None:
        return program, None
    os.mkdir(os.path.join(directory, OPENED))
    file_link = os.path.join(directory, OPENED, windows_names.link_name(os.path.basename(opened)))
    os.symlink(opened, file_link)
    return program, file_link


def remove(directory: str) -> None:
    # A run removes a directory once its program has ended, or one that a
    # killed run left.
    import shutil
    shutil.rmtree(directory, ignore_errors=True)
