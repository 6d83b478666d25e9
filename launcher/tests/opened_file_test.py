#!/usr/bin/env python3
"""What the run command makes of the FILEs it is given: a table of files
made here, and the verdict and detail of each; and the lines that a
verdict and a size give."""
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import opened_file  # noqa: E402

MIB = 1 << 20


def fill(path, data):
    with open(path, "wb") as file:
        file.write(data)


# Each row: what it is, how the file is made in a directory of the test's
# own (None when the path is the machine's), its path, and the verdict and
# detail that it gives.
CASES = [
    ("missing", None, "missing.txt", "missing", ""),
    ("a directory", lambda p: os.mkdir(p), "folder", "directory", ""),
    ("a pipe, never opened", lambda p: os.mkfifo(p), "pipe", "special", ""),
    ("a device", None, "/dev/zero", "special", ""),
    ("under a file, so it cannot be read", lambda p: fill(os.path.dirname(p), b"a file"), "a-file/notes.txt",
     "unreadable", "Not a directory"),
    ("2 GiB, sparse and never read", lambda p: os.truncate(fill(p, b"") or p, 2**31), "two-gib.txt", "large", ""),
    ("2 GiB - 1, the largest that Talvrin reads", lambda p: os.truncate(fill(p, b"x") or p, 2**31 - 1),
     "largest.txt", "zero", "1"),
    ("Shift_JIS", lambda p: fill(p, "メモの日".encode("shift_jis")), "sjis.txt", "not-utf8", ""),
    ("UTF-16 with its byte order mark", lambda p: fill(p, "notes".encode("utf-16")), "utf16.txt", "not-utf8", ""),
    ("a UTF-8 byte order mark is UTF-8", lambda p: fill(p, "\ufeffnotes".encode()), "bom.txt", "ok", ""),
    ("a zero byte past the first MiB", lambda p: fill(p, b"a" * (MIB + 5) + b"\0b"), "zero.txt", "zero",
     str(MIB + 5)),
    ("a character cut by the first MiB's end", lambda p: fill(p, b"a" * (MIB - 1) + "日".encode()), "cut.txt",
     "ok", ""),
    ("ill-formed past the first MiB", lambda p: fill(p, b"a" * (MIB + 1) + b"\xff"), "bad.txt", "not-utf8", ""),
    ("empty", lambda p: fill(p, b""), "empty.txt", "ok", ""),
    ("a file of the kernel's, in /proc", None, "/proc/cpuinfo", "process", ""),
    ("a process's own, through /proc/self", None, "/proc/self/status", "process", ""),
    ("standard input, a link into /proc", None, "/dev/stdin", "process", ""),
    ("a link of ours to standard input", lambda p: os.symlink("/dev/stdin", p), "my-input", "process", ""),
    ("a relative link to a plain file", lambda p: (fill(p + ".real", b"text"), os.symlink("linked.real", p)),
     "linked", "ok", ""),
]


class Verdicts(unittest.TestCase):
    def test_each_file_gives_its_verdict(self):
        with tempfile.TemporaryDirectory() as work:
            for what, make, name, verdict, detail in CASES:
                path = os.path.join(work, name)
                if make is not None:
                    make(path)
                with self.subTest(what):
                    self.assertEqual(opened_file.check(path)[:2], (verdict, detail))

    def test_a_file_that_reports_no_bytes_and_holds_some_is_shown_empty(self):
        # As a file of the kernel's or a FUSE file system does.
        self.assertEqual(opened_file.read_verdict(io.BytesIO(b"processor : 0\n"), 0), ("reports-empty", ""))
        self.assertEqual(opened_file.read_verdict(io.BytesIO(b""), 0), ("ok", ""))


# Each row: a verdict, its detail and the size, and the lines that they give.
LINES = [
    ("ok", "", 10, []),
    ("missing", "", None, ["does not exist; Talvrin starts with an empty text."]),
    ("unreadable", "Permission denied", None, ["cannot be read (Permission denied); Talvrin starts with an empty "
                                               "text."]),
    ("zero", "7", 10, ["holds a zero byte at byte 7 (UTF-16 text without a byte order mark does, say): "
                       "Talvrin shows its text only up to there."]),
    ("ok", "", 64 * MIB - 1, []),
    ("ok", "", 64 * MIB, ["has 64 MiB: under Wine, Talvrin takes about 2 minutes and about 0.6 GB of memory to "
                          "show it (as measured here, 256 MiB of text took 8 minutes and 2.4 GB)."]),
    ("ok", "", 256 * MIB, ["has 256 MiB: under Wine, Talvrin takes about 8 minutes and about 2.4 GB of memory to "
                           "show it (as measured here, 256 MiB of text took 8 minutes and 2.4 GB)."]),
    ("zero", "0", 2**31 - 1, ["holds a zero byte at byte 0 (UTF-16 text without a byte order mark does, say): "
                              "Talvrin shows its text only up to there.",
                              "has 2048 MiB: under Wine, Talvrin takes a minute or less and about 6.6 GB of memory "
                              "to show it (as measured here, 256 MiB of text took 8 minutes and 2.4 GB)."]),
    ("reports-empty", "", 0, ["reports a size of 0 bytes but holds text (a file of the kernel's, say): "
                              "Talvrin reads a file by its size, so it starts with an empty text."]),
]


class Lines(unittest.TestCase):
    def test_each_verdict_and_size_give_their_lines(self):
        for verdict, detail, size, lines in LINES:
            with self.subTest(f"{verdict} {detail} {size}"):
                self.assertEqual(opened_file.warnings(verdict, detail, size), lines)


if __name__ == "__main__":
    unittest.main()
