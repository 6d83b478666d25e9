"""What Talvrin would make of the FILE it is given, told before it starts.

Talvrin reads a regular file whole, by the size that the file reports,
as UTF-8, and its text ends at the first zero byte. The run command
looks at FILE first and says in a line what the window will show when
that is not FILE's text as it is; a FILE of which Talvrin would show
nothing is not given to it at all. It reads no more of FILE than Talvrin
would show, and opens only a regular file, without blocking.
"""
import codecs
import os
import stat

import program_rules

CHUNK = 1 << 20
# From this size on, a FILE takes long to show and much memory: what it
# costs is said.
COSTLY = 64 << 20


class Verdict:
    """What Talvrin makes of a FILE: the WORDS of its warning, which follow
    FILE's name ("{zero}" and "{reason}" take the finding's), and whether
    the FILE is OPENED, given to Talvrin. Its kinds follow the class, as
    its attributes, as status.Status's are."""

    def __init__(self, name: str, words: "str | None", opened: bool):
        self.name, self.words, self.opened = name, words, opened

    def __repr__(self):
        return f"Verdict.{self.name}"


Verdict.OK = Verdict("OK", None, True)
Verdict.MISSING = Verdict("MISSING", "does not exist; Talvrin starts with an empty text.", False)
Verdict.DIRECTORY = Verdict("DIRECTORY", "is a directory, not a file; Talvrin starts with an empty text.", False)
Verdict.SPECIAL = Verdict("SPECIAL", "is not a regular file (a pipe, a terminal or a device, say); Talvrin starts "
                          "with an empty text.", False)
Verdict.PROCESS = Verdict("PROCESS", "lies in /proc, whose files report 0 bytes or are each process's own: Talvrin "
                          "would show it empty, so it starts with an empty text.", False)
Verdict.UNREADABLE = Verdict("UNREADABLE", "cannot be read ({reason}); Talvrin starts with an empty text.", False)
Verdict.LARGE = Verdict("LARGE", "is 2 GiB or more, which Talvrin does not open; it starts with an empty text.",
                        False)
Verdict.REPORTS_EMPTY = Verdict("REPORTS_EMPTY", "reports a size of 0 bytes but holds text (a file of the kernel's, "
                                "say): Talvrin reads a file by its size, so it starts with an empty text.", False)
Verdict.NOT_UTF8 = Verdict("NOT_UTF8", "is not UTF-8 (Shift_JIS, say): Talvrin reads UTF-8 only, so it shows the "
                           "text garbled, and saves it so.", True)
Verdict.ZERO = Verdict("ZERO", "holds a zero byte at byte {zero} (UTF-16 text without a byte order mark does, say): "
                       "Talvrin shows its text only up to there.", True)
Verdict.NOT_UTF8_ZERO = Verdict("NOT_UTF8_ZERO", "is not UTF-8, and holds a zero byte at byte {zero} (UTF-16 text "
                                "does, say): Talvrin reads UTF-8 only, and ends the text at a zero byte, so it shows "
                                "only the garbled text before byte {zero}, and saves it so.", True)


class Finding:
    """What the run found of a FILE. (A plain class, as save_trace.Save is.)"""

    def __init__(self, verdict: Verdict, path: str, size: "int | None" = None, zero: "int | None" = None,
                 reason: str = ""):
        self.verdict = verdict
        self.path = path  # the file that Talvrin is given: FILE, or the file behind the link in /proc that FILE is
        self.size = size  # the size it reports, when known
        self.zero = zero  # the offset of its first zero byte, when it has one
        self.reason = reason  # why it cannot be read

    def __repr__(self):
        return f"Finding({vars(self)})"


# What showing a FILE cost on one machine, for each MiB of the whole file
# and for each MiB of its text: docs/measurements.md, "A large FILE".
SECONDS_PER_MIB = (0.018, 1.85)
MEGABYTES_PER_MIB = (3.2, 6.3)


def warnings(finding: Finding) -> list:
    """The lines that tell what Talvrin will make of the FILE found so,
    each to follow FILE's name."""
    words = finding.verdict.words
    lines = [] if words is None else [words.format(zero=finding.zero, reason=finding.reason)]
    if finding.verdict.opened and finding.size is not None and finding.size >= COSTLY:
        mib = finding.size / 2**20
        text = (finding.size if finding.zero is None else finding.zero) / 2**20
        minutes = round((SECONDS_PER_MIB[0] * mib + SECONDS_PER_MIB[1] * text) / 60)
        gigabytes = (MEGABYTES_PER_MIB[0] * mib + MEGABYTES_PER_MIB[1] * text) / 1000
        time = "a minute or less" if minutes <= 1 else f"about {minutes} minutes"
        lines.append(f"has {mib:.0f} MiB: Talvrin may take {time} and {gigabytes:.1f} GB of memory to show it, "
                     "as it did under Wine 8.0 on the machine of docs/measurements.md (another machine may "
                     "take much less or more).")
    return lines


def in_proc(path):
    return path == "/proc" or path.startswith("/proc/")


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
        if in_proc(where):
            return True
        if os.path.islink(where):
            if links == 0:
                return False
            links -= 1
            target = os.readlink(where)
            parts = target.split("/") + parts
            where = "/" if target.startswith("/") else os.path.dirname(where)
    return False


def check(path: str) -> Finding:
    """What Talvrin would make of the FILE at the absolute PATH. A path
    that leads through /proc to a file outside it (/dev/stdin redirected
    from a file, say) is that file, as this run's process sees it."""
    if leads_into_proc(path):
        behind = os.path.realpath(path)
        if not in_proc(behind) and os.path.isfile(behind):
            return look(behind)
    return look(path)


def look(path):
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return Finding(Verdict.MISSING, path)
    except OSError as error:
        return Finding(Verdict.UNREADABLE, path, reason=error.strerror)
    if stat.S_ISDIR(mode):
        return Finding(Verdict.DIRECTORY, path)
    if not stat.S_ISREG(mode):
        return Finding(Verdict.SPECIAL, path)
    if leads_into_proc(path):
        return Finding(Verdict.PROCESS, path)
    try:
        # Not blocking, and looked at again once open: what was a file a
        # moment ago may be a pipe now.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as error:
        return Finding(Verdict.UNREADABLE, path, reason=error.strerror)
    with os.fdopen(fd, "rb") as file:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return Finding(Verdict.SPECIAL, path)
        if info.st_size > program_rules.LARGEST_LOADED:
            return Finding(Verdict.LARGE, path, info.st_size)
        try:
            verdict, zero = read_verdict(file, info.st_size)
        except OSError as error:
            return Finding(Verdict.UNREADABLE, path, info.st_size, reason=error.strerror)
        return Finding(verdict, path, info.st_size, zero)


def read_verdict(file, size):
    """The verdict on what the open FILE holds, as far as Talvrin reads it
    (up to its first zero byte), and the offset of that zero byte (None
    when it has none)."""
    if size == 0:
        return (Verdict.REPORTS_EMPTY if file.read(1) else Verdict.OK), None
    decoder = codecs.getincrementaldecoder("utf-8")("strict")
    utf8, offset = True, 0
    while True:
        chunk = file.read(CHUNK)
        zero = chunk.find(b"\0")
        if utf8:
            try:
                decoder.decode(chunk if zero < 0 else chunk[:zero], final=not chunk or zero >= 0)
            except UnicodeDecodeError:
                utf8 = False
        if zero >= 0:
            return (Verdict.ZERO if utf8 else Verdict.NOT_UTF8_ZERO), offset + zero
        if not chunk:
            return (Verdict.OK if utf8 else Verdict.NOT_UTF8), None
        offset += len(chunk)
