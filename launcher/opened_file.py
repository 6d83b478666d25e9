"""What Talvrin would make of the FILE it is given, told before it starts.

Talvrin reads a regular file whole, by the size that the file reports,
as UTF-8, and its text ends at the first zero byte. The run command
looks at FILE first and says in a line what the window will not show, or
will show garbled; a FILE of which Talvrin would show nothing is not
given to it at all. It reads no more of FILE than Talvrin would show,
and opens only a regular file, without blocking.
"""
import codecs
import os
import stat

import program_rules

CHUNK = 1 << 20
# From this size on, a FILE takes long to show and much memory: what it
# costs is said.
COSTLY = 64 << 20

# Each verdict: the warning, which follows FILE's name, and whether the
# FILE is given to Talvrin. "{}" takes the verdict's detail.
VERDICTS = {
    "ok": (None, True),
    "missing": ("does not exist; Talvrin starts with an empty text.", False),
    "directory": ("is a directory, not a file; Talvrin starts with an empty text.", False),
    "special": ("is not a regular file (a pipe or a device, say); Talvrin starts with an empty text.", False),
    "process": ("lies in /proc, or leads there through a link, as /dev/stdin does: files there report 0 bytes or "
                "are each process's own, so Talvrin would show it empty; it starts with an empty text.", False),
    "unreadable": ("cannot be read ({}); Talvrin starts with an empty text.", False),
    "large": ("is 2 GiB or more, which Talvrin does not open; it starts with an empty text.", False),
    "reports-empty": ("reports a size of 0 bytes but holds text (a file of the kernel's, say): "
                      "Talvrin reads a file by its size, so it starts with an empty text.", False),
    "not-utf8": ("is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only, so its text will show garbled.",
                 True),
    "zero": ("holds a zero byte at byte {} (UTF-16 text without a byte order mark does, say): "
             "Talvrin shows its text only up to there.", True),
}
# What showing a FILE costs under Wine 8.0, as measured on a machine of 15
# cores with files of 70-column lines: the time until the window showed
# it grew with the text before the first zero byte, 1.85 s a MiB (16 MiB
# took 30 s, 64 MiB 115 s, 256 MiB 481 s), and a little with the whole
# file, which is read and decoded whole (a sparse file of 2 GiB - 1 zero
# bytes took 36 s); the program's peak memory grew by 3.2 MB for each MiB
# of the file and 6.3 MB for each MiB of its text (64 MiB took 0.62 GB,
# 256 MiB 2.4 GB, the sparse file 6.5 GB).
SECONDS_PER_MIB = (0.018, 1.85)
MEGABYTES_PER_MIB = (3.2, 6.3)


def warnings(verdict, detail, size):
    """The lines that tell what Talvrin will make of a FILE of this
    verdict, detail and size, each to follow FILE's name."""
    words, opened = VERDICTS[verdict]
    lines = [] if words is None else [words.format(detail)]
    if opened and size is not None and size >= COSTLY:
        mib = size / 2**20
        text = (int(detail) if verdict == "zero" else size) / 2**20
        minutes = round((SECONDS_PER_MIB[0] * mib + SECONDS_PER_MIB[1] * text) / 60)
        gigabytes = (MEGABYTES_PER_MIB[0] * mib + MEGABYTES_PER_MIB[1] * text) / 1000
        time = "a minute or less" if minutes <= 1 else f"about {minutes} minutes"
        lines.append(f"has {mib:.0f} MiB: under Wine, Talvrin takes {time} and about {gigabytes:.1f} GB of "
                     "memory to show it (as measured here, 256 MiB of text took 8 minutes and 2.4 GB).")
    return lines


def is_opened(verdict):
    """Whether Talvrin is given the FILE of this verdict."""
    return VERDICTS[verdict][1]


def leads_into_proc(path, links=40):
    """Whether the absolute PATH, or a link met on the way to what it
    names, lies in /proc, where each process sees files of its own:
    /dev/stdin is a link to /proc/self/fd/0, and Talvrin's process has
    another standard input. Links are followed as the kernel follows
    them, LINKS of them at most."""
    parts, where = path.split("/"), "/"
    while parts:
        part = parts.pop(0)
        if part in ("", "."):
            continue
        where = os.path.dirname(where) if part == ".." else os.path.join(where, part)
        if where == "/proc" or where.startswith("/proc/"):
            return True
        if os.path.islink(where):
            if links == 0:
                return False
            links -= 1
            target = os.readlink(where)
            parts = target.split("/") + parts
            where = "/" if target.startswith("/") else os.path.dirname(where)
    return False


def check(path):
    """The verdict on the absolute PATH, and its detail: an offset, a
    reason, or "". Also the size that it reports, None when unknown."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return "missing", "", None
    except OSError as error:
        return "unreadable", error.strerror, None
    if stat.S_ISDIR(mode):
        return "directory", "", None
    if leads_into_proc(path):
        return "process", "", None
    if not stat.S_ISREG(mode):
        return "special", "", None
    try:
        # Not blocking, and looked at again once open: what was a file a
        # moment ago may be a pipe now.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as error:
        return "unreadable", error.strerror, None
    with os.fdopen(fd, "rb") as file:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return "special", "", None
        if info.st_size > program_rules.LARGEST_LOADED:
            return "large", "", info.st_size
        try:
            return read_verdict(file, info.st_size) + (info.st_size,)
        except OSError as error:
            return "unreadable", error.strerror, info.st_size


def read_verdict(file, size):
    """The verdict on what the open FILE holds, as far as Talvrin reads it."""
    if size == 0:
        return ("reports-empty", "") if file.read(1) else ("ok", "")
    decoder = codecs.getincrementaldecoder("utf-8")("strict")
    offset = 0
    while True:
        chunk = file.read(CHUNK)
        if offset == 0 and chunk[:2] in (b"\xff\xfe", b"\xfe\xff"):
            return "not-utf8", ""
        zero = chunk.find(b"\0")
        try:
            decoder.decode(chunk if zero < 0 else chunk[:zero], final=not chunk or zero >= 0)
        except UnicodeDecodeError:
            return "not-utf8", ""
        if zero >= 0:
            return "zero", str(offset + zero)
        if not chunk:
            return "ok", ""
        offset += len(chunk)
