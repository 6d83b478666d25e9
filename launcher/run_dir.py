"""The run's own directory, under XDG_RUNTIME_DIR or /tmp.

It holds what the program runs with: the link "notes" to the notes
directory, from which the program runs, so that the folder it saves into
has a short path that Windows can name, whatever the notes directory's
own; a link to FILE under "opened"; the Wine command and environment that
the set-up wrote; the program's Wine trace; and the program's process id,
which the program writes itself before it starts.
It is removed once the program has ended. A run killed outright leaves
it, and its program goes on using it; a later run removes it once both
the run and its program have ended, and never before.
"""
import os
import re
import shutil
import tempfile

import notes_home
import program_rules
import windows_names
from status import Refusal
from terminal import shown

PREFIX = "talvrin-run."
# A run's directory: the prefix, the run's process id, mkdtemp's letters.
LEFT = re.compile(re.escape(PREFIX) + r"([0-9]+)\.[A-Za-z0-9_]+")
# The longest base that keeps the program's folder and the longest save
# name (five units of the text as Wine's trace writes them, the time, _99)
# well inside what Wine's trace shows of a name.
LONGEST_BASE = 64
NOTES = "notes"
OPENED = "opened"
TRACE = "wine.log"
PROGRAM_ID = "program.pid"
# What scripts/run_setup.sh writes: the words that start Wine, and the
# environment that the program runs with.
COMMAND = "command"
ENVIRONMENT = "environment"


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


def removable(name: str, real_directory: bool, owned: bool, alive, recorded: "int | None") -> bool:
    """Whether a later run removes the entry NAME of a base: a real
    directory (OWNED by this user) of a run whose process is not ALIVE,
    nor the program's that it RECORDED (None when none)."""
    left = LEFT.fullmatch(name)
    if not left or not real_directory or not owned:
        return False
    return not alive(int(left.group(1))) and (recorded is None or not alive(recorded))


def alive(pid):
    """Whether a process PID runs: /proc shows any user's."""
    return os.path.exists(f"/proc/{pid}")


def recorded_program(directory):
    try:
        with open(os.path.join(directory, PROGRAM_ID)) as file:
            return int(file.read())
    except (OSError, ValueError):
        return None


def sweep(base: str) -> None:
    """Removes what runs killed outright left in BASE."""
    try:
        entries = list(os.scandir(base))
    except OSError:
        return
    for entry in entries:
        try:
            owned = entry.stat(follow_symlinks=False).st_uid == os.geteuid()
        except OSError:
            continue
        if removable(entry.name, entry.is_dir(follow_symlinks=False), owned, alive,
                     recorded_program(entry.path)):
            shutil.rmtree(entry.path, ignore_errors=True)


def make(environ: dict, fallback: str = "/tmp") -> str:
    """Makes this run's directory, and gives its path; refuses the run
    when no base can take it."""
    failed = []
    for base in bases(environ, fallback):
        sweep(base)
        try:
            return tempfile.mkdtemp(prefix=f"{PREFIX}{os.getpid()}.", dir=base)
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
    shutil.rmtree(directory, ignore_errors=True)
