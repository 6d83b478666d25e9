"""What the save of one Talvrin program did, read from its Wine trace.

The run command starts its program with WINEDEBUG=trace+file. Wine then
traces every NtCreateFile of the process with its name, access and
disposition, what each CreateFileW returned, and each NtWriteFile with
its handle and length and then its result, every line behind the id of
the thread that made it. The program's save is its only creation of a
new file for writing (disposition FILE_CREATE) in its own folder: the
plain name first, then _2, _3 and so on while a name is taken, and then
one write of the whole text. Its last such try is the one that counts.

The program runs from the run's own short link to the notes directory,
so the folder's name, and the save's, are short enough that Wine never
cuts them in its trace. Wine names that folder as the link's path, but
when the link leads to the root of one of its drives (the notes
directory is / itself, drive Z:, or the prefix's drive_c), it names it as
that drive's root: the trace says which, as it finds the program's drive.
"""
import re

import windows_names

# The patterns of the trace's lines, compiled by re on their first use,
# once the window has closed, and not at the run's start.
THREAD = r"^([0-9a-f]+):trace:file:"
TRACED = r"^[0-9a-f]+:trace:"
QUOTED = r'"((?:[^"\\]|\\.)*)"'
DRIVE = (THREAD + r"find_drive_rootA " + QUOTED + r" -> drive ([A-Za-z]):, root=" + QUOTED + r", name=" + QUOTED
         + r"$")
CREATE = THREAD + r"NtCreateFile .*? access=([0-9a-f]+) name=L" + QUOTED + r"(\.\.\.)? .*? disp=(\d+) "
RETURNED = THREAD + r"CreateFileW returning ([0-9A-Fa-f]+)$"
WRITE = THREAD + r"NtWriteFile \((0x[0-9a-f]+),(?:[^,]*,){5}(0x[0-9a-f]+),"
# The three forms of a write's result in Wine 8.0: "= SUCCESS (N)", a
# failure's status alone ("= 0xc000007f" on a full disk), and a status
# with the bytes that were written all the same.
WRITTEN = THREAD + r"NtWriteFile = (?:(SUCCESS)|0x([0-9a-f]{8}))(?: \((\d+)\))?$"
GENERIC_WRITE = 0x40000000
FILE_CREATE = 2
INVALID_HANDLE = 0xFFFFFFFFFFFFFFFF
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


class Save:
    """The last try of the save, and what became of it."""

    def __init__(self, thread: str, name: "str | None", made: "bool | None" = None, handle: int = 0, asked: int = 0,
                 written: int = 0, whole: bool = True, pending: "int | None" = None):
        self.thread = thread  # the thread that tried it
        self.name = name  # the file's name in the folder; None when cut short
        self.made = made  # whether CreateFileW made it, once it has returned
        self.handle = handle  # what CreateFileW returned
        self.asked = asked  # the bytes that the writes asked for
        self.written = written  # the bytes that they wrote
        self.whole = whole  # every write so far succeeded and wrote all it asked
        self.pending = pending  # the length of a write not yet returned

    def __eq__(self, other):
        return isinstance(other, Save) and vars(self) == vars(other)

    def __repr__(self):
        return f"Save({vars(self)})"

    def finished(self):
        """Whether the trace holds the save's outcome."""
        return self.name is not None and self.made is not None and self.pending is None

    def saved(self):
        """Whether the save wrote the whole text into its file."""
        return self.made and self.asked > 0 and self.whole


# What a trace can say of the save: that it holds no file trace at all,
# or that the program tried no save.
NO_TRACE = "no trace"
NOT_TRIED = "not tried"


def decode(traced: str) -> str:
    """A name as Wine's trace writes it: \\\\ and \\" for themselves, \\n,
    \\r and \\t, and any other unit outside ASCII as \\ and four hex
    digits. Anything else stands for itself."""
    units, i = [], 0
    while i < len(traced):
        escape = traced[i + 1:i + 2] if traced[i] == "\\" else ""
        digits = traced[i + 1:i + 5]
        if escape and escape in ESCAPES:
            units.append(ord(ESCAPES[escape]))
            i += 2
        elif escape and len(digits) == 4 and all(c in "0123456789abcdefABCDEF" for c in digits):
            units.append(int(digits, 16))
            i += 5
        else:
            units.append(ord(traced[i]))
            i += 1
    raw = b"".join(unit.to_bytes(2, "little") for unit in units)
    return raw.decode("utf-16-le", errors="surrogatepass")


def program_folder(lines: list, program: str) -> str:
    """The folder that the program at the Linux path PROGRAM saves into, as
    Windows names it, with its final backslash: as Wine found the
    program's drive in the trace's lines, or Z: and the path when the
    trace does not say."""
    for line in lines:
        found = re.search(DRIVE, line.rstrip("\n"))
        if found and found.group(2) == program:
            path = found.group(3).upper() + ":" + found.group(5).replace("/", "\\")
            return path[:path.rindex("\\") + 1]
    return windows_names.windows_path(program[:program.rindex("/") + 1])


def read_save(lines: list, folder: str):
    """The last try of the save in the trace's lines, into FOLDER (as
    Windows sees it, with its final backslash): a Save, NOT_TRIED, or
    NO_TRACE."""
    folder = "\\??\\" + folder
    traced, save = False, None
    for line in lines:
        line = line.rstrip("\n")
        found = re.search(CREATE, line)
        if found:
            traced = True
            thread, access, name, cut, disposition = found.groups()
            if int(disposition) == FILE_CREATE and int(access, 16) & GENERIC_WRITE:
                path = decode(name)
                if cut:
                    save = Save(thread, None)
                elif path.lower().startswith(folder.lower()) and "\\" not in path[len(folder):]:
                    save = Save(thread, path[len(folder):])
            continue
        if save is None:
            continue
        found = re.search(RETURNED, line)
        if found and found.group(1) == save.thread and save.made is None:
            save.handle = int(found.group(2), 16)
            save.made = save.handle != INVALID_HANDLE
            continue
        found = re.search(WRITE, line)
        if found and found.group(1) == save.thread and save.made and int(found.group(2), 16) == save.handle:
            save.pending = int(found.group(3), 16)
            continue
        found = re.search(WRITTEN, line)
        if found and found.group(1) == save.thread and save.pending is not None:
            _, success, _, count = found.groups()
            count = int(count or 0)
            save.asked += save.pending
            save.written += count
            save.whole = save.whole and bool(success) and count == save.pending
            save.pending = None
    if not traced:
        return NO_TRACE
    return save if save is not None else NOT_TRIED


def read_traced(trace_path: str, program_path: str) -> tuple:
    """The lines of the program's Wine trace so far, and what its save did
    as they show it (read_save)."""
    log = read_lines(trace_path)
    return log, read_save(log, program_folder(log, program_path))


def read_lines(path: str) -> list:
    """The lines of the log at PATH; none when it cannot be read."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.readlines()
    except OSError:
        return []


def wine_words(lines: list) -> list:
    """What Wine itself wrote into the log, its trace aside: each line
    once, in order. Every process of the program's Wine writes its own
    copy of some (the display's loss, say)."""
    words = []
    for line in lines:
        line = line.rstrip("\n")
        if line and not re.match(TRACED, line) and line not in words:
            words.append(line)
    return words
