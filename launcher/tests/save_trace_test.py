#!/usr/bin/env python3
"""What the run command reads from Wine traces of a save, in the forms
that Wine 8.0 writes them: a table of traces and what each must give."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import save_trace  # noqa: E402

FOLDER = "Z:\\tmp\\talvrin-run.4242.k3x_9q\\notes\\"


def create(thread, name, cut=False, access="40100080", disp=2):
    traced = "\\\\??\\\\" + FOLDER.replace("\\", "\\\\") + name
    return (f'{thread}:trace:file:NtCreateFile handle=0x21e848 access={access} '
            f'name=L"{traced}"{"..." if cut else ""} objattr=00000040 root=(nil) '
            f'sec=(nil) io=0x21e870 alloc_size=(nil) attr=00000000 sharing=00000000 disp={disp} '
            f'options=00000060 ea=(nil).0x00000000')


def returned(thread, handle):
    return f"{thread}:trace:file:CreateFileW returning {handle:016X}"


def write(thread, handle, length):
    return f"{thread}:trace:file:NtWriteFile (0x{handle:x},(nil),(nil),(nil),0x21e8c0,0x36e520,0x{length:08x},(nil),(nil))"


def written(thread, count):
    return f"{thread}:trace:file:NtWriteFile = SUCCESS ({count})"


def failed(thread, status, count=None):
    return f"{thread}:trace:file:NtWriteFile = 0x{status:08x}" + ("" if count is None else f" ({count})")


READ = ('0100:trace:file:NtCreateFile handle=0x21f348 access=80100080 name=L"\\\\??\\\\Z:\\\\tmp\\\\in.txt" '
        'objattr=00000040 root=(nil) sec=(nil) io=0x21f370 alloc_size=(nil) attr=00000000 sharing=00000001 '
        'disp=1 options=00000060 ea=(nil).0x00000000')
ELSEWHERE = create("0100", "inner\\\\Hello_20261219_144919.txt")
NAME = "Hello_20261219_144919.txt"
TAKEN = "Hello_20261219_144919_2.txt"
JAPANESE = "\\4f1a\\8b70\\306e\\30e1\\30e2_20261219_144919.txt"
INVALID = 0xFFFFFFFFFFFFFFFF
DISK_FULL = 0xC000007F


def saved(name, made=True, asked=0, written=0, whole=True):
    """What a finished save gives: its name, whether it was made, and the
    bytes asked for and written."""
    return ("save", name, made, asked, written, whole)


# Each row: what it is, the trace's lines, and what read_save gives.
CASES = [
    ("a save made and written whole",
     [READ, create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 18), written("0100", 18)],
     saved(NAME, asked=18, written=18)),
    ("a Japanese name, decoded",
     [create("0100", JAPANESE), returned("0100", 0x78), write("0100", 0x78, 5), written("0100", 5)],
     saved("会議のメモ_20261219_144919.txt", asked=5, written=5)),
    ("a name taken, then the next number",
     [create("0100", NAME), returned("0100", INVALID), create("0100", TAKEN), returned("0100", 0x7c),
      write("0100", 0x7c, 18), written("0100", 18)],
     saved(TAKEN, asked=18, written=18)),
    ("other threads' writes between the save's",
     [create("0100", NAME), write("0088", 0x78, 72), returned("0100", 0x78), write("0088", 0x78, 72),
      written("0088", 72), write("0100", 0x78, 18), written("0100", 18)],
     saved(NAME, asked=18, written=18)),
    ("a write that fell short, on a full disk",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 120000), written("0100", 53248)],
     saved(NAME, asked=120000, written=53248, whole=False)),
    ("a write that failed, with its status alone, on a disk full before the first byte",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 10), failed("0100", DISK_FULL)],
     saved(NAME, asked=10, written=0, whole=False)),
    ("a write that failed, with its status and a count",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 10), failed("0100", DISK_FULL, 4)],
     saved(NAME, asked=10, written=4, whole=False)),
    ("a file made, and nothing written",
     [create("0100", NAME), returned("0100", 0x78)],
     saved(NAME, asked=0, written=0)),
    ("the last name could not be made",
     [create("0100", NAME), returned("0100", INVALID)],
     saved(NAME, made=False)),
    ("no save tried", [READ], save_trace.NOT_TRIED),
    ("a read of a file for writing is no save", [READ, create("0100", NAME, disp=1)], save_trace.NOT_TRIED),
    ("a new file in another folder is no save", [READ, ELSEWHERE, returned("0100", 0x78)], save_trace.NOT_TRIED),
    ("a name cut short",
     [create("0100", NAME[:10], cut=True), returned("0100", 0x78), write("0100", 0x78, 18), written("0100", 18)],
     "unfinished"),
    ("the trace ends before the create returned", [create("0100", NAME)], "unfinished"),
    ("the trace ends in a write", [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 18)],
     "unfinished"),
    ("no trace at all", ["wine: something of Wine's own"], save_trace.NO_TRACE),
    ("an empty log", [], save_trace.NO_TRACE),
]


def summary(save):
    """What a row compares: a marker, or a finished save's fields."""
    if isinstance(save, str):
        return save
    if not save.finished():
        return "unfinished"
    return ("save", save.name, save.made, save.asked, save.written, save.whole)


class Traces(unittest.TestCase):
    def test_each_trace_gives_its_save(self):
        for what, lines, expected in CASES:
            with self.subTest(what):
                self.assertEqual(summary(save_trace.read_save([line + "\n" for line in lines], FOLDER)), expected)

    def test_the_programs_folder_is_named_as_wine_found_its_drive(self):
        program = "/tmp/talvrin-run.4242.k3x_9q/notes/talvrin.exe"

        def found(drive, root, name):
            return (f'0024:trace:file:find_drive_rootA "{program}" -> drive {drive}:, root="{root}", '
                    f'name="{name}"\n')
        other = '0024:trace:file:find_drive_rootA "/work/main" -> drive Z:, root="/", name="/work/main"\n'
        # Each row: what it is, the trace's lines, and the folder.
        for what, lines, folder in [
            ("through the link", [other, found("Z", "/", program)], FOLDER),
            ("a link to /, drive Z:'s root", [found("Z", "/tmp/talvrin-run.4242.k3x_9q/notes", "/talvrin.exe")],
             "Z:\\"),
            ("a link to the prefix's drive_c, drive C:'s root",
             [found("C", "/tmp/talvrin-run.4242.k3x_9q/notes", "/talvrin.exe")], "C:\\"),
            ("a trace that does not say", [other], FOLDER),
        ]:
            with self.subTest(what):
                self.assertEqual(save_trace.program_folder(lines, program), folder)

    def test_wines_own_words_come_once_each_without_the_trace(self):
        lost = "X connection to :7 broken (explicit kill or server shutdown)."
        lines = [READ + "\n", lost + "\n", create("0100", NAME) + "\n", lost + "\n", "\n", lost + "\n"]
        self.assertEqual(save_trace.wine_words(lines), [lost])


if __name__ == "__main__":
    unittest.main()
