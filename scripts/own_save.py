#!/usr/bin/env python3
"""Tells what the save of one Talvrin program did, from its Wine trace.

    own_save.py LOG DIR

LOG holds what the program wrote with WINEDEBUG=trace+file. Wine traces
every NtCreateFile of the process with its name, access and disposition,
what each CreateFileW returned, and each NtWriteFile with its handle and
length and then its status and the bytes it wrote, every line behind the
id of the thread that made it. The program's save is its only creation of
a new file for writing (disposition FILE_CREATE) and goes into its own
folder DIR (as Windows sees it, with its final backslash): the plain name
first, then _2, _3 and so on while a name is taken, and then one write of
the whole text. Its last such try is the one that counts.

Prints one line of fields apart by tabs, and exits with:
  0  NAME BYTES: the save made NAME and wrote all its BYTES into it;
  3  (nothing): the program tried no save (its text was empty, or it
     never closed);
  4  NAME WRITTEN BYTES: the save failed, and the text was lost: NAME
     could not be made (WRITTEN and BYTES are "-"), or only WRITTEN of
     BYTES bytes were written into it;
  2  (nothing): the log cannot tell (it cannot be read, holds no trace,
     cuts a name short, or ends before the save's outcome).
"""
import re
import sys

THREAD = r'^([0-9a-f]+):trace:file:'
CREATE = re.compile(THREAD + r'NtCreateFile .*? access=([0-9a-f]+) name=L"((?:[^"\\]|\\.)*)"(\.\.\.)? .*? disp=(\d+) ')
RETURNED = re.compile(THREAD + r'CreateFileW returning ([0-9A-Fa-f]+)$')
WRITE = re.compile(THREAD + r'NtWriteFile \((0x[0-9a-f]+),(?:[^,]*,){5}(0x[0-9a-f]+),')
WRITTEN = re.compile(THREAD + r'NtWriteFile = (\w+) \((\d+)\)')
GENERIC_WRITE = 0x40000000
FILE_CREATE = 2
INVALID_HANDLE = 0xFFFFFFFFFFFFFFFF
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}

SAVED, NOTHING, FAILED, CANNOT_TELL = 0, 3, 4, 2


def decode(traced):
    """A name as Wine's trace writes it: \\\\ and \\" for themselves, \\n, \\r
    and \\t, and any other unit outside ASCII as \\ and four hex digits."""
    units, i = [], 0
    while i < len(traced):
        if traced[i] != "\\":
            units.append(ord(traced[i]))
            i += 1
        elif traced[i + 1] in ESCAPES:
            units.append(ord(ESCAPES[traced[i + 1]]))
            i += 2
        else:
            units.append(int(traced[i + 1:i + 5], 16))
            i += 5
    raw = b"".join(unit.to_bytes(2, "little") for unit in units)
    return raw.decode("utf-16-le", errors="surrogatepass")


class Save:
    """The last try of the save, and what became of it."""

    def __init__(self, thread, name):
        self.thread = thread  # the thread that tried it
        self.name = name  # the file's name in DIR, or None when cut short
        self.handle = None  # what CreateFileW returned, once it has
        self.asked = 0  # the bytes that the writes asked for
        self.written = 0  # the bytes that they wrote
        self.whole = True  # every write so far succeeded and wrote all
        self.pending = None  # the length of a write not yet returned


def read_save(lines, folder):
    """The last try of the save in the trace's lines, None when none was
    tried; False when the trace holds no file trace at all."""
    traced, save = False, None
    for line in lines:
        line = line.rstrip("\n")
        found = CREATE.search(line)
        if found:
            traced = True
            thread, access, name, cut, disposition = found.groups()
            if int(disposition) == FILE_CREATE and int(access, 16) & GENERIC_WRITE:
                if cut:
                    # Wine cuts a long name short: which file it was
                    # cannot be told.
                    save = Save(thread, None)
                    continue
                path = decode(name)
                if path.lower().startswith(folder.lower()) and "\\" not in path[len(folder):]:
                    save = Save(thread, path[len(folder):])
            continue
        if save is None:
            continue
        found = RETURNED.search(line)
        if found and found.group(1) == save.thread and save.handle is None:
            save.handle = int(found.group(2), 16)
            continue
        found = WRITE.search(line)
        if found and found.group(1) == save.thread and save.handle not in (None, INVALID_HANDLE) \
                and int(found.group(2), 16) == save.handle:
            save.pending = int(found.group(3), 16)
            continue
        found = WRITTEN.search(line)
        if found and found.group(1) == save.thread and save.pending is not None:
            status, count = found.group(2), int(found.group(3))
            save.asked += save.pending
            save.written += count if status == "SUCCESS" else 0
            save.whole = save.whole and status == "SUCCESS" and count == save.pending
            save.pending = None
    return save if traced else False


def verdict(save):
    """The exit status and the line to print for a save read from a trace."""
    if save is False:
        return CANNOT_TELL, None
    if save is None:
        return NOTHING, None
    if save.name is None or save.handle is None or save.pending is not None:
        return CANNOT_TELL, None
    if save.handle == INVALID_HANDLE:
        return FAILED, f"{save.name}\t-\t-"
    if save.asked > 0 and save.whole:
        return SAVED, f"{save.name}\t{save.written}"
    return FAILED, f"{save.name}\t{save.written}\t{save.asked}"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: own_save.py LOG DIR")
    try:
        with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
            status, line = verdict(read_save(log, "\\??\\" + sys.argv[2]))
    except OSError:
        status, line = CANNOT_TELL, None
    if line is not None:
        print(line)
    sys.exit(status)


if __name__ == "__main__":
    main()
