"""The notes directory: TALVRIN_HOME, or ~/Talvrin. The program is copied
there and runs from there, so its saves go there.

Any directory that can be made and written serves, whatever the
characters and the length of its path: the program reaches it through a
short link of the run's own (see run_dir). What cannot hold notes is
refused before anything is built, in a clause that follows "cannot hold
your notes: ".
"""
import errno
import filecmp
import os
import shutil
import stat
import tempfile

import program_rules
from terminal import shown

PROGRAM = "talvrin.exe"
KINDS = ((stat.S_ISDIR, "a directory"), (stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a pipe"),
         (stat.S_ISSOCK, "a socket"), (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device"))


def named(environ, cwd):
    """The notes directory that the environment names, as an absolute
    path, and None; or None and the reason it is refused."""
    home = environ.get("TALVRIN_HOME") or os.path.join(environ.get("HOME") or os.path.expanduser("~"), "Talvrin")
    if home.startswith("~"):
        return None, ("TALVRIN_HOME begins with ~, which only the shell expands, and not inside quotes: "
                      "write $HOME in its place, or ~ outside the quotes")
    # Absolute from here on, so that no step takes its name for an option;
    # its links are followed only where it is made.
    home = os.path.join(cwd, home)
    return home.rstrip("/") or "/", None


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


def prepare(path):
    """Makes the notes directory PATH when it is missing, and sees that it
    can hold notes. The clause that says why it cannot, else None."""
    reason = links_in_the_way(path)
    if reason is not None:
        return reason
    if os.path.exists(path) and not os.path.isdir(path):
        return "it is a file, not a directory (set TALVRIN_HOME to a directory)"
    try:
        os.makedirs(path, exist_ok=True)
    except OSError as error:
        return f"it cannot be made ({error.strerror})"
    try:
        probe, probe_path = tempfile.mkstemp(prefix=".talvrin-write-test.", dir=path)
        os.close(probe)
        os.remove(probe_path)
    except OSError as error:
        return f"a file cannot be created in it ({error.strerror})"
    try:
        mode = os.lstat(os.path.join(path, PROGRAM)).st_mode
    except FileNotFoundError:
        return None
    except OSError as error:
        return f"{PROGRAM} in it cannot be looked at ({error.strerror})"
    for kind, named_kind in KINDS:
        if kind(mode):
            return f"{PROGRAM} in it is {named_kind}, and this command replaces only a file of that name"
    return None


def copy_program(built, home):
    """Puts the built program into HOME, in one step, unless the copy there
    is that build already. The clause that says why it cannot, else None."""
    there = os.path.join(home, PROGRAM)
    if os.path.isfile(there) and not os.path.islink(there) and filecmp.cmp(built, there, shallow=False):
        return None
    copy = None
    try:
        handle, copy = tempfile.mkstemp(prefix=".talvrin.exe.", dir=home)
        with os.fdopen(handle, "wb") as file, open(built, "rb") as program:
            shutil.copyfileobj(program, file)
        os.chmod(copy, 0o644)
        os.replace(copy, there)
        return None
    except OSError as error:
        if copy is not None and os.path.lexists(copy):
            os.remove(copy)
        return f"{PROGRAM} cannot be copied into it ({error.strerror})"


def saves(home):
    """The names of the saves in HOME."""
    try:
        entries = list(os.scandir(home))
    except OSError:
        return set()
    return {entry.name for entry in entries
            if program_rules.SAVE_NAME.fullmatch(entry.name) and entry.is_file(follow_symlinks=False)}
