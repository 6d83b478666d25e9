"""What the run command writes to its terminal."""
import os
import sys

# The control characters as the shell writes them inside $'...'.
ESCAPES = {"\a": "\\a", "\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r",
           "\x1b": "\\E", "\\": "\\\\", "'": "\\'"}


def shown(path):
    """A path as a message shows it: as it is, or, when it is not UTF-8
    or holds a control character (a line break, say), quoted as the shell
    writes it ($'...'), so that every message stays one line that can be
    read. Python holds each byte that is not UTF-8 as a lone surrogate."""
    if all(" " <= c != "\x7f" and not "\udc80" <= c <= "\udcff" for c in path):
        return path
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


def say(line, stream="out"):
    """Writes a line to standard output ("out") or error ("err"). A run
    goes on when its terminal has gone (it closes its window first): what
    cannot be written is dropped, and so is all that follows it there."""
    file = sys.stdout if stream == "out" else sys.stderr
    try:
        file.write(line + "\n")
        file.flush()
    except OSError:
        # What is left in the buffer then goes nowhere, at exit too.
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, file.fileno())
        os.close(null)
