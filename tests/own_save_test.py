#!/usr/bin/env python3
"""What own_save.py makes of Wine traces of a save, in the forms that Wine
writes them: a table of traces and the verdict that each must give."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
import own_save  # noqa: E402

FOLDER = "\\??\\Z:\\notes\\"


def create(thread, name, cut=False, access="40100080", disp=2):
    return (f'{thread}:trace:file:NtCreateFile handle=0x21e848 access={access} '
            f'name=L"\\\\??\\\\Z:\\\\notes\\\\{name}"{"..." if cut else ""} objattr=00000040 root=(nil) '
            f'sec=(nil) io=0x21e870 alloc_size=(nil) attr=00000000 sharing=00000000 disp={disp} '
            f'options=00000060 ea=(nil).0x00000000')


def returned(thread, handle):
    return f"{thread}:trace:file:CreateFileW returning {handle:016X}"


def write(thread, handle, length):
    return f"{thread}:trace:file:NtWriteFile (0x{handle:x},(nil),(nil),(nil),0x21e8c0,0x36e520,0x{length:08x},(nil),(nil))"


def written(thread, status, count):
    return f"{thread}:trace:file:NtWriteFile = {status} ({count})"


READ = '0100:trace:file:NtCreateFile handle=0x21f348 access=80100080 name=L"\\\\??\\\\Z:\\\\in.txt" objattr=00000040 root=(nil) sec=(nil) io=0x21f370 alloc_size=(nil) attr=00000000 sharing=00000001 disp=1 options=00000060 ea=(nil).0x00000000'
NAME = "Hello_20261219_144919.txt"
TAKEN = "Hello_20261219_144919_2.txt"
JAPANESE = "\\4f1a\\8b70\\306e\\30e1\\30e2_20261219_144919.txt"
INVALID = 0xFFFFFFFFFFFFFFFF

CASES = [
    ("a save made and written whole",
     [READ, create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 18), written("0100", "SUCCESS", 18)],
     own_save.SAVED, f"{NAME}\t18"),
    ("a Japanese name, decoded",
     [create("0100", JAPANESE), returned("0100", 0x78), write("0100", 0x78, 5), written("0100", "SUCCESS", 5)],
     own_save.SAVED, "会議のメモ_20261219_144919.txt\t5"),
    ("a name taken, then the next number",
     [create("0100", NAME), returned("0100", INVALID), create("0100", TAKEN), returned("0100", 0x7c),
      write("0100", 0x7c, 18), written("0100", "SUCCESS", 18)],
     own_save.SAVED, f"{TAKEN}\t18"),
    ("other threads' writes between the save's",
     [create("0100", NAME), write("0088", 0x78, 72), returned("0100", 0x78), write("0088", 0x78, 72),
      written("0088", "SUCCESS", 72), write("0100", 0x78, 18), written("0100", "SUCCESS", 18)],
     own_save.SAVED, f"{NAME}\t18"),
    ("a write that fell short, on a full disk",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 120000), written("0100", "SUCCESS", 53248)],
     own_save.FAILED, f"{NAME}\t53248\t120000"),
    ("a write that failed",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 18), written("0100", "DISK_FULL", 0)],
     own_save.FAILED, f"{NAME}\t0\t18"),
    ("a file made, and nothing written",
     [create("0100", NAME), returned("0100", 0x78)],
     own_save.FAILED, f"{NAME}\t0\t0"),
    ("the last name could not be made",
     [create("0100", NAME), returned("0100", INVALID)],
     own_save.FAILED, f"{NAME}\t-\t-"),
    ("no save tried", [READ], own_save.NOTHING, None),
    ("a read of a file for writing is no save",
     [READ, create("0100", NAME, disp=1)], own_save.NOTHING, None),
    ("a name cut short",
     [create("0100", NAME[:10], cut=True), returned("0100", 0x78), write("0100", 0x78, 18),
      written("0100", "SUCCESS", 18)],
     own_save.CANNOT_TELL, None),
    ("the trace ends before the create returned",
     [create("0100", NAME)], own_save.CANNOT_TELL, None),
    ("the trace ends in a write",
     [create("0100", NAME), returned("0100", 0x78), write("0100", 0x78, 18)], own_save.CANNOT_TELL, None),
    ("no trace at all", ["wine: something of Wine's own"], own_save.CANNOT_TELL, None),
]


class Verdicts(unittest.TestCase):
    def test_each_trace_gives_its_verdict(self):
        for what, lines, status, line in CASES:
            with self.subTest(what):
                self.assertEqual(own_save.verdict(own_save.read_save([l + "\n" for l in lines], FOLDER)),
                                 (status, line))


if __name__ == "__main__":
    unittest.main()
