"""New files and directories with names of their own, as tempfile makes
them: a prefix and random letters, made only where no entry has that
name."""
import errno
import os

TRIES = 100


def made(directory: str, prefix: str, make) -> tuple:
    """Calls MAKE with a new path in DIRECTORY, PREFIX and random letters,
    until it makes one whose name no entry had (MAKE raises
    FileExistsError for a name that is taken). Gives what MAKE gave, and
    that path. Any other OSError is MAKE's to raise."""
    for _ in range(TRIES):
        path = os.path.join(directory, prefix + os.urandom(6).hex())
        try:
            return make(path), path
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "no name of its own is left", directory)


def new_file(directory: str, prefix: str) -> tuple:
    """A new file, open for writing, which only this user may read: its
    descriptor and its path."""
    return made(directory, prefix, lambda path: os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))


def new_directory(directory: str, prefix: str) -> str:
    """A new directory, which only this user may enter: its path."""
    return made(directory, prefix, lambda path: os.mkdir(path, 0o700))[1]
