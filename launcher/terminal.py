"""What the run command writes to its terminal."""
import os
import sys

# The control characters as the shell writes them inside $'...'.
ESCAPES = {"\a": "\\a", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r",
           "\x1b": "\\E", "\\": "\\\\", "'": "\\'"}
# What the shell splits a word at or expands anywhere in it, and what it
# expands at a word's start: each is written with a backslash before it,
# as bash's printf %q writes it.
SPECIAL = set(" \t'\"\\|&;()<>!{}*?[]^$`,")
SPECIAL_FIRST = set("~#")


def shown(path: str) -> str:
    """A path as every message shows it: as a shell would need it typed,
    so that it can be pasted into one, and every message stays one line.
    A path that is not UTF-8 or holds a control character (a line break,
    say) is quoted as $'...'; any other has a backslash before each
    character that the shell would split or expand, as bash's printf %q
    writes it. Python holds each byte that is not UTF-8 as a lone
    surrogate."""
    if any(c < " " or c == "\x7f" or "\udc80" <= c <= "\udcff" for c in path):
        quoted = []
        for c in path:
            if "\udc80" <= c <= "\udcff":
                quoted.append("\\%03o" % (ord(c) - 0xDC00))
            elif c in ESCAPES:
                quoted.append(ESCAPES[c])
            elif c < " " or c == "\x7f":
                quoted.append("\\%03o" % ord(c))
            else:
                quoted.append(c)
        return "$'" + "".join(quoted) + "'"
    return "".join("\\" + c if c in SPECIAL or (i == 0 and c in SPECIAL_FIRST) else c for i, c in enumerate(path))


def keep_standard_streams() -> str:
    """Sees that standard input, output and error are open, so that no
    file the run opens takes their numbers and no child meets a closed
    one: a closed output is joined to the error stream, where the run's
    lines then go, and what is closed besides reads or writes nothing.
    Gives a line to say, or "" when all were open."""
    def is_open(fd):
        try:
            os.fstat(fd)
            return True
        except OSError:
            return False
    closed = [fd for fd in (0, 1, 2) if not is_open(fd)]
    for fd in closed:
        if fd == 1 and 2 not in closed:
            os.dup2(2, 1)
        else:
            null = os.open(os.devnull, os.O_RDWR)
            if null != fd:
                os.dup2(null, fd)
                os.close(null)
    for fd, stream in ((1, "stdout"), (2, "stderr")):
        if fd in closed:
            setattr(sys, stream, os.fdopen(fd, "w", buffering=1, encoding="utf-8", errors="surrogateescape"))
    if 1 in closed and 2 not in closed:
        return "run.sh: standard output is closed: this run's lines go to standard error."
    return ""


def say(line: str, stream: str = "out") -> None:
    """Writes a line to standard output ("out") or error ("err"), whole
    and at once. A standard output that cannot be written (a pipe whose
    reader has gone, a full device) is joined to the error stream, where
    this line and the run's later ones then go, as the run says there
    first. A run goes on when its terminal has gone (it closes its window
    first): what cannot be written to the error stream is dropped, and so
    is all that follows it."""
    fd = 1 if stream == "out" else 2
    try:
        write_all(fd, line)
    except OSError as error:
        if fd == 1:
            os.dup2(2, 1)
            say(f"run.sh: standard output cannot be written ({error.strerror}): this run's lines go to standard "
                "error.", "err")
            say(line, "err")
            return
        null = os.open(os.devnull, os.O_WRONLY)
        for gone in (1, 2):
            os.dup2(null, gone)
        os.close(null)


def write_all(fd, line):
    data = (line + "\n").encode("utf-8", "surrogateescape")
    while data:
        data = data[os.write(fd, data):]
