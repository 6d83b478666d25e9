#!/usr/bin/env python3
"""Names the save that one Talvrin program made, from its Wine trace.

    own_save.py LOG DIR

LOG holds what the program wrote with WINEDEBUG=trace+file: Wine traces
every NtCreateFile of the process with its name, access and disposition.
The program's save is its only creation of a new file for writing
(disposition FILE_CREATE) and goes into its own folder DIR (as Windows sees
it, with its final backslash): the plain name first, then _2, _3 and so on
while a name is taken. The last such try is the file that the save made,
if that file is there.

Prints the name of that last try and exits 0; exits 3 when the program
tried no save (its text was empty, or it never closed); exits otherwise
when the log cannot tell (it cannot be read, holds no trace, or holds a
name that Wine cut short).
"""
import re
import sys

CREATE = re.compile(r':trace:file:NtCreateFile .*? access=([0-9a-f]+) name=L"((?:[^"\\]|\\.)*)"(\.\.\.)? .*? disp=(\d+) ')
GENERIC_WRITE = 0x40000000
FILE_CREATE = 2
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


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


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: own_save.py LOG DIR")
    folder = "\\??\\" + sys.argv[2]
    traced, last = False, None
    with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
        for line in log:
            found = CREATE.search(line)
            if not found:
                continue
            traced = True
            access, name, cut, disposition = found.groups()
            if int(disposition) == FILE_CREATE and int(access, 16) & GENERIC_WRITE:
                path = decode(name)
                inside = path.lower().startswith(folder.lower()) and "\\" not in path[len(folder):]
                last = path[len(folder):] if inside and not cut else ""
    if not traced or last == "":
        sys.exit(2)
    if last is None:
        sys.exit(3)
    print(last)


main()
