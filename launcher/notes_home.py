"""The notes directory: TALVRIN_HOME, or ~/Talvrin. The program is copied
there and runs from there, so its saves go there.

Any directory that can be made and written serves, whatever the
characters and the length of its path: the program reaches it through a
short link of the run's own (see run_dir). What cannot hold notes is
refused before anything is built, as a Refusal.
"""
import errno
import os
import stat

import new_entries
import program_rules
from status import Refusal
from terminal import shown

PROGRAM = "talvrin.exe"
KINDS = ((stat.S_ISDIR, "a directory"), (stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a pipe"),
         (stat.S_ISSOCK, "a socket"), (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device"))


def named(environ: dict, cwd: str) -> str:
    """The notes directory that the environment names, as an absolute
    path. CWD is the current directory, None when it has been deleted."""
    home = environ.get("TALVRIN_HOME") or os.path.join(environ.get("HOME") or os.path.expanduser("~"), "Talvrin")
    if home.startswith("~"):
        raise Refusal("TALVRIN_HOME begins with ~, which only the shell expands, and not inside quotes: "
                      "write $HOME in its place, or ~ outside the quotes")
    if cwd is None and not home.startswith("/"):
        raise Refusal(f"the current directory has been deleted, so the notes directory {shown(home)} cannot be "
                      "found from it: cd to a directory that exists, or set TALVRIN_HOME to an absolute path")
    # Absolute from here on, so that no step takes its name for an option;
    # its links are followed only where it is made.
    home = os.path.join(cwd or "/", home)
    return home.rstrip("/") or "/"


def links_in_the_way(path):
    """Why a link in PATH keeps it from being reached or made, or None:
    the first of its directories, or PATH itself, that is a symbolic link
    to nothing or leads round a loop of links."""
    parts = path.split("/")
    for end in range(2, len(parts) + 1):
        here = "/".join(parts[:end])
        try:
            os.stat(here)
            continue
        except FileNotFoundError:
            if not os.path.islink(here):
                return None
            what = f"a symbolic link to {shown(os.readlink(here))}, which does not exist"
        except OSError as error:
            if error.errno != errno.ELOOP:
                return None
            what = "a symbolic link that leads round a loop of links"
        return f"it is {what}" if here == path else f"it lies under {shown(here)}, {what}"
    return None


def refusal(path, why):
    return Refusal(f"{shown(path)} cannot hold your notes: {why}")


def missing_directories(path):
    """The directories that making PATH would make, PATH's first."""
    missing = []
    while not os.path.lexists(path):
        missing.append(path)
        path = os.path.dirname(path)
    return missing


def prepare(path: str) -> list:
    """Makes the notes directory PATH when it is missing, and sees that it
    can hold notes; refuses it when it cannot. Gives the directories that
    it made, PATH's first, for unmake to remove should the run be refused
    later."""
    why = links_in_the_way(path)
    if why is not None:
        raise refusal(path, why)
    if os.path.exists(path) and not os.path.isdir(path):
        raise refusal(path, "it is a file, not a directory (set TALVRIN_HOME to a directory)")
    made = missing_directories(path)
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as error:
        raise refusal(path, f"it cannot be made ({error.strerror})")
    try:
        try:
            probe, probe_path = new_entries.new_file(path, ".talvrin-write-test.")
            os.close(probe)
            os.remove(probe_path)
        except OSError as error:
            raise refusal(path, f"a file cannot be created in it ({error.strerror})")
        why = program_in_the_way(os.path.join(path, PROGRAM))
        if why is not None:
            raise refusal(path, why)
    except Refusal:
        unmake(made)
        raise
    return made


def unmake(made: list) -> None:
    """Removes the directories that prepare made, while they are empty."""
    for directory in made:
        try:
            os.rmdir(directory)
        except OSError:
            return


def is_talvrin_build(path):
    """Whether the regular file at PATH is a build of talvrin.exe, as
    this command puts one there (see program_rules.BUILD_MARKS)."""
    try:
        with open(path, "rb") as file:
            head = file.read(program_rules.LARGEST_BUILD + 1)
    except OSError:
        return False
    return (head.startswith(program_rules.BUILD_START) and len(head) <= program_rules.LARGEST_BUILD
            and all(mark.encode("utf-16-le") in head for mark in program_rules.BUILD_MARKS))


def program_in_the_way(there):
    """Why the talvrin.exe at THERE may not be replaced by a new build, or
    None: only a missing one, or a build that this command put there, is."""
    try:
        mode = os.lstat(there).st_mode
    except FileNotFoundError:
        return None
    except OSError as error:
        return f"{PROGRAM} in it cannot be looked at ({error.strerror})"
    for kind, named_kind in KINDS:
        if kind(mode):
            return f"{PROGRAM} in it is {named_kind}, and this command replaces only a file of that name"
    if not is_talvrin_build(there):
        return (f"{PROGRAM} in it is not a build of Talvrin, and this command replaces only a {PROGRAM} that it "
                "put there: move that file elsewhere, or set TALVRIN_HOME to another directory")
    return None


def holds(there, program):
    """Whether THERE is a regular file, not a link, that holds the bytes
    PROGRAM."""
    try:
        if os.lstat(there).st_size != len(program) or not os.path.isfile(there) or os.path.islink(there):
            return False
        with open(there, "rb") as file:
            return file.read() == program
    except OSError:
        return False


def copy_program(built: str, home: str) -> None:
    """Puts the built program into HOME, in one step, unless the copy there
    is that build already; refuses when it cannot."""
    there = os.path.join(home, PROGRAM)
    try:
        with open(built, "rb") as file:
            program = file.read()
    except OSError as error:
        raise refusal(home, f"{PROGRAM} cannot be copied into it ({error.strerror})")
    if holds(there, program):
        return
    # Looked at again: a file may have taken its place during the build.
    why = program_in_the_way(there)
    if why is not None:
        raise refusal(home, why)
    copy = None
    try:
        handle, copy = new_entries.new_file(home, ".talvrin.exe.")
        with os.fdopen(handle, "wb") as file:
            file.write(program)
        os.chmod(copy, 0o644)
        os.replace(copy, there)
    except OSError as error:
        if copy is not None and os.path.lexists(copy):
            os.remove(copy)
        raise refusal(home, f"{PROGRAM} cannot be copied into it ({error.strerror})")


def saves(home: str) -> set:
    """The names of the saves in HOME."""
    # A run lists the saves once its program has started.
    import re
    try:
        entries = list(os.scandir(home))
    except OSError:
        return set()
    return {entry.name for entry in entries
            if re.fullmatch(program_rules.SAVE_NAME, entry.name) and entry.is_file(follow_symlinks=False)}
